/*
 * Routes each conversion request to the converter class that does the work. The single-file
 * entries pass folder, file and kind to ConvertOpened along with a lambda, which builds a
 * temporary converter from the opened request and calls one method on it. That converter lives
 * only for the call, so no state passes from one conversion to the next. The overview entries work
 * on a list of files and call static methods directly, without a request.
 */
#include "convert/vex421/vex421convert.h"

#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/power/powerconvert.h"
#include "convert/vex421/levelreportconvert.h"

namespace convert {

Vex421Convert::Vex421Convert() = default;

Vex421Convert::~Vex421Convert() = default;

// The lambda holds references to this call's arguments, so it must run before ConvertOpened
// returns and must not be stored.
std::string Vex421Convert::Convert(const std::string &folder, const std::string &file, int type, int index,
                                   int kind, int fileClass)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return LevelReportConvert(request).Convert(type, index, fileClass);
    });
}

// The lambda captures nothing: all the converter gets is the request.
std::string Vex421Convert::ConvertBuildingAcoustics(const std::string &folder, const std::string &file, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::Plain, [](const ConversionRequest &request) {
        return BuildingAcousticsConvert(request).ConvertBuildingAcoustics();
    });
}

// Here kind comes before channel, while the converter takes type, mode and channel; all are int,
// so a swapped pair would still compile.
std::string Vex421Convert::ConvertBAObject(const std::string &folder, const std::string &file, int type, int mode,
                                           int kind, int channel)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return BuildingAcousticsConvert(request).ConvertBAObject(type, mode, channel);
    });
}

// The two unnamed arguments are ignored, so type and mode have no effect on the result.
std::string Vex421Convert::ConvertReverberation(const std::string &folder, const std::string &file, int, int,
                                                int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::Plain, [](const ConversionRequest &request) {
        return BuildingAcousticsConvert(request).ConvertReverberation();
    });
}

// Unlike in ConvertReverberation, the mode is used and reaches the converter.
std::string Vex421Convert::ConvertBASurvey(const std::string &folder, const std::string &file, int mode, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return BuildingAcousticsConvert(request).ConvertBASurvey(mode);
    });
}

// Only type is forwarded; the unnamed argument before kind is dropped, as in the FFT and STIPA
// entries.
std::string Vex421Convert::ConvertPower(const std::string &folder, const std::string &file, int type, int, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return PowerConvert(request).ConvertPower(type);
    });
}

std::string Vex421Convert::ConvertFFT(const std::string &folder, const std::string &file, int type, int, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return PowerConvert(request).ConvertFFT(type);
    });
}

std::string Vex421Convert::ConvertSTIPA(const std::string &folder, const std::string &file, int type, int, int kind)
{
    return ConvertOpened(folder, file, kind, OpenMessages::WithCode, [&](const ConversionRequest &request) {
        return PowerConvert(request).ConvertSTIPA(type);
    });
}

// The file list comes first and the folder second, the reverse of the single-file entries.
std::string Vex421Convert::MakeBAOverview(const FileIdList &files, const std::string &folder, int kind, int type)
{
    return BuildingAcousticsConvert::MakeBAOverview(files, folder, kind, type);
}

std::string Vex421Convert::MakeReverberationOverview(const FileIdList &files, const std::string &folder, int kind,
                                                     int type)
{
    return BuildingAcousticsConvert::MakeReverberationOverview(files, folder, kind, type);
}

// The FFT and STIPA overviews belong to PowerConvert, the two above to BuildingAcousticsConvert.
std::string Vex421Convert::MakeFFTOverview(const FileIdList &files, const std::string &folder, int kind, int type)
{
    return PowerConvert::MakeFFTOverview(files, folder, kind, type);
}

std::string Vex421Convert::MakeSTIPAOverview(const FileIdList &files, const std::string &folder, int kind, int type)
{
    return PowerConvert::MakeSTIPAOverview(files, folder, kind, type);
}

} // namespace convert
