// The casts between libgsf's object types are plain casts: the objects are the types the library
// documents, and a checked cast would call into GObject, which is opened only with libgsf.
#define G_DISABLE_CAST_CHECKS

#include "compoundfile.h"
#include "gsflib_p.h"

#include "common/fileops.h"
#include "common/pathutil.h"
#include "common/regularfile.h"
#include "platform/log/log.h"
#include "platform/replacefile/replacefile.h"

#include <gsf/gsf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

using common::OpenRegularStream;

namespace browser {

namespace {

/// Bytes taken from the stream per read, so a claimed size is never allocated up front.
constexpr gsf_off_t kReadChunk = 64 * 1024;

/// Opens libgsf and sets it up (once); false, said on stderr and in the log, when the library
/// cannot be opened.
bool initGsf()
{
    std::string missing;
    if (!LoadGsf(missing)) {
        static std::once_flag said;
        std::call_once(said, [&missing] {
            std::fprintf(stderr, "VexRoam: connection templates cannot be read or written: %s\n", missing.c_str());
            vexlog::Write("templates", missing);
        });
        return false;
    }
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // A damaged file is reported to the user by the caller; the library's own complaints
        // about it would only clutter the terminal.
        const GLogLevelFlags levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        for (const char *domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, levels, [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
    });
    return true;
}

/// Releases a GObject reference at scope end.
template <typename T> struct GObjectRef {
    T *object = nullptr;
    explicit GObjectRef(T *o) : object(o) {}
    ~GObjectRef()
    {
        if (object != nullptr)
            UnrefGObject(object);
    }
    GObjectRef(const GObjectRef &) = delete;
    GObjectRef &operator=(const GObjectRef &) = delete;
};

gsf_off_t fileSize(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<gsf_off_t>(st.st_size) : 0;
}

/// Writes @p size bytes to a temp file beside @p path and renames it over @p path.
bool replaceFile(const std::string &path, const guint8 *data, size_t size)
{
    if (GetParentFolder(path) == path)
        return false; // not an absolute path
    // A template gets the usual mode of a user's file, whatever it replaces.
    replacefile::Options options;
    options.prefix = "vxr";
    options.keepMode = false;
    options.sync = true;
    return replacefile::WriteReplacing(path, std::string_view(reinterpret_cast<const char *>(data), size),
                                       options) == 0;
}

} // namespace

std::string CompoundFileLibraryProblem()
{
    std::string missing;
    if (initGsf() || LoadGsf(missing))
        return {};
    return missing;
}

CompoundResult ReadContentsStream(const std::string &path, std::string &bytes)
{
    bytes.clear();
    if (!initGsf())
        return CompoundResult::CannotOpen;
    // Only a regular file: a pipe or a device would keep the reader waiting or reading for ever.
    std::FILE *file = OpenRegularStream(path);
    if (file == nullptr)
        return CompoundResult::CannotOpen;
    GObjectRef<GsfInput> input(gsf_input_stdio_new_FILE(path.c_str(), file, FALSE));
    if (input.object == nullptr) {
        std::fclose(file);
        return CompoundResult::CannotOpen;
    }
    GError *error = nullptr;
    GObjectRef<GsfInfile> storage(gsf_infile_msole_new(input.object, &error));
    if (error != nullptr)
        g_error_free(error);
    if (storage.object == nullptr)
        return CompoundResult::NotCompoundFile;
    GObjectRef<GsfInput> stream(gsf_infile_child_by_name(storage.object, kContentsStream));
    if (stream.object == nullptr)
        return CompoundResult::NoContents;

    // A stream cannot hold more than the whole file: a larger claim is damage, and only what
    // can be read is kept.
    const gsf_off_t claimed = gsf_input_size(stream.object);
    const gsf_off_t limit = std::min(claimed, fileSize(path));
    while (static_cast<gsf_off_t>(bytes.size()) < limit) {
        gsf_off_t chunk = std::min(kReadChunk, limit - static_cast<gsf_off_t>(bytes.size()));
        const guint8 *data = gsf_input_read(stream.object, static_cast<size_t>(chunk), nullptr);
        if (data == nullptr)
            return CompoundResult::StreamDamaged;
        bytes.append(reinterpret_cast<const char *>(data), static_cast<size_t>(chunk));
    }
    return claimed == limit ? CompoundResult::Ok : CompoundResult::StreamDamaged;
}

CompoundResult WriteContentsStream(const std::string &path, const std::string &bytes)
{
    if (!initGsf())
        return CompoundResult::CannotWrite;
    GObjectRef<GsfOutput> memory(gsf_output_memory_new());
    {
        GObjectRef<GsfOutfile> storage(gsf_outfile_msole_new(memory.object));
        if (storage.object == nullptr)
            return CompoundResult::CannotWrite;
        GObjectRef<GsfOutput> stream(gsf_outfile_new_child(storage.object, kContentsStream, FALSE));
        if (stream.object == nullptr)
            return CompoundResult::CannotWrite;
        bool ok = gsf_output_write(stream.object, bytes.size(),
                                   reinterpret_cast<const guint8 *>(bytes.data()));
        ok = gsf_output_close(stream.object) && ok;
        ok = gsf_output_close(GSF_OUTPUT(storage.object)) && ok;
        if (!ok)
            return CompoundResult::CannotWrite;
    }
    GsfOutputMemory *image = GSF_OUTPUT_MEMORY(memory.object);
    const size_t size = static_cast<size_t>(gsf_output_size(memory.object));
    return replaceFile(path, gsf_output_memory_get_bytes(image), size) ? CompoundResult::Ok
                                                                       : CompoundResult::CannotWrite;
}

} // namespace browser
