#pragma once

// libgsf, the compound-file container of connection templates, opened when the first template
// is read or written rather than at the program's start (a start that touches no template never
// maps it, nor GIO, GObject and libxml2 that it brings). The library's functions compoundfile.cpp
// calls are defined in gsflib.cpp as calls into it; GObject's g_object_unref, which other
// libraries of the program may call too, is reached under a name of our own instead.
//
// @code
//   std::string error;
//   if (!LoadGsf(error))
//       report(error);                        // "libgsf-1.so.114 cannot be opened: ..."
//   GsfOutput *memory = gsf_output_memory_new();   // as declared by <gsf/gsf.h>
//   UnrefGObject(memory);
// @endcode

#include <string>

namespace browser {

/// Opens libgsf (once); false with the reason in @p error when it cannot be opened.
bool LoadGsf(std::string &error);

/// g_object_unref of the GObject library libgsf brings.
void UnrefGObject(void *object);

} // namespace browser
