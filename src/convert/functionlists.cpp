// The function lists of a selection: the functions of each file, merged over the files in the
// order the overview columns take them.

#include "convert/fileconverter.h"

#include <algorithm>

namespace convert {

namespace {

/// Overload functions carry no values of their own.
constexpr int kFunctionOverload = 8;

} // namespace

void FileConverter::CollectFunctions(FileInterface_T &reader, std::vector<CFunction> &functions)
{
    functions.clear();
    int count = 0;
    if (reader.GetMeas_nFunctions(count) != 0)
        return;
    for (int index = 0; index < count; ++index) {
        CFunction function;
        if (reader.GetMeasFunction(function, index) == 0 && function.m_Function != kFunctionOverload)
            functions.push_back(function);
    }
}

void FileConverter::MergeFunctions(std::list<CFunction> &merge, const std::vector<CFunction> &functions)
{
    for (const CFunction &function : functions)
        if (std::find(merge.begin(), merge.end(), function) == merge.end())
            merge.push_front(function);
}

void FileConverter::FunctionsToArray(const std::list<CFunction> &merge, std::vector<CFunction> &functions)
{
    functions.assign(merge.begin(), merge.end());
}

} // namespace convert
