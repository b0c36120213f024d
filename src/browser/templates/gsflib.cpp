// The functions of libgsf that compoundfile.cpp calls, each a call of the library opened on the
// first template read or written. Their declarations come from the library's headers, so every
// definition here is checked against them.

#include "gsflib_p.h"

#include "platform/ondemand/ondemand.h"

#include <gsf/gsf.h>

namespace browser {

namespace {

ondemand::SharedLibrary &gsf()
{
    static ondemand::SharedLibrary library(VEXHAUL_GSF_SONAME);
    return library;
}

} // namespace

bool LoadGsf(std::string &error)
{
    return gsf().Load(error);
}

void UnrefGObject(void *object)
{
    // Looked up through libgsf, which links GObject.
    static const auto unref = reinterpret_cast<decltype(&g_object_unref)>(gsf().Function("g_object_unref"));
    unref(object);
}

} // namespace browser

ONDEMAND_FORWARD(browser::gsf(), void, gsf_init, (void), ())
ONDEMAND_FORWARD(browser::gsf(), GsfInput *, gsf_input_stdio_new_FILE,
                 (char const *filename, FILE *file, gboolean keep_open), (filename, file, keep_open))
ONDEMAND_FORWARD(browser::gsf(), GsfInfile *, gsf_infile_msole_new, (GsfInput * source, GError **err),
                 (source, err))
ONDEMAND_FORWARD(browser::gsf(), GsfInput *, gsf_infile_child_by_name, (GsfInfile * infile, char const *name),
                 (infile, name))
ONDEMAND_FORWARD(browser::gsf(), gsf_off_t, gsf_input_size, (GsfInput * input), (input))
ONDEMAND_FORWARD(browser::gsf(), guint8 const *, gsf_input_read,
                 (GsfInput * input, size_t num_bytes, guint8 *optional_buffer),
                 (input, num_bytes, optional_buffer))
ONDEMAND_FORWARD(browser::gsf(), GsfOutput *, gsf_output_memory_new, (void), ())
ONDEMAND_FORWARD(browser::gsf(), const guint8 *, gsf_output_memory_get_bytes, (GsfOutputMemory * mem), (mem))
ONDEMAND_FORWARD(browser::gsf(), GsfOutfile *, gsf_outfile_msole_new, (GsfOutput * sink), (sink))
ONDEMAND_FORWARD(browser::gsf(), GsfOutput *, gsf_outfile_new_child,
                 (GsfOutfile * outfile, char const *name, gboolean is_dir), (outfile, name, is_dir))
ONDEMAND_FORWARD(browser::gsf(), gboolean, gsf_output_write,
                 (GsfOutput * output, size_t num_bytes, guint8 const *data), (output, num_bytes, data))
ONDEMAND_FORWARD(browser::gsf(), gboolean, gsf_output_close, (GsfOutput * output), (output))
ONDEMAND_FORWARD(browser::gsf(), gsf_off_t, gsf_output_size, (GsfOutput * output), (output))
