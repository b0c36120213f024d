#pragma once

// Small helpers the converter families and the overviews share: the entries of a report-object
// list, the order and lookup of function lists, the application's Decimals setting and the
// date stamp of an overview's name.
//
// @code
//   for (const FIP_A_OBJ_T &object : ReportObjectEntries(objects, kMaxReportObjects))
//       ...;                                          // up to the end mark (type -1)
//   book.m_BaseName = "FFT(Overview)_" + GetDateStamp();   // "FFT(Overview)_260317"
// @endcode

#include "platform/measreader/measreader.h"

#include <string>
#include <vector>

namespace convert {

/// The entries of a report-object list (GetMeasA_Objs) before its end mark (type -1); all
/// @p count entries when it has none.
std::vector<FIP_A_OBJ_T> ReportObjectEntries(const FIP_A_OBJ_T *entries, int count);

/// Swaps the first function of @p network (counting from 0) with the one at @p position and
/// advances @p position; changes nothing when no function has that network.
void MoveFunction(std::vector<CFunction> &functions, int network, int &position);
/// The application's Decimals setting as a decimal integer (0 for "default").
int GetDecimalsSetting();
/// The decimal number at the start of @p text: leading blanks skipped, an optional sign, then
/// the digits up to the first other character; 0 when no digit follows. Values beyond the int
/// range are clamped.
int ParseLeadingInt(const std::string &text);
/// Today's local date as "%y%m%d".
std::string GetDateStamp();
/// Index of the first function equal to @p function (network, time weighting, code), or -1.
int FindFunction(const std::vector<CFunction> &functions, const CFunction &function);
/// FindFunction, appending @p function when it is not there yet; returns its index.
int AddUniqueFunction(std::vector<CFunction> &functions, const CFunction &function);

} // namespace convert
