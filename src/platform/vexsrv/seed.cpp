// The demo world written on first use: a Vex575 file instrument whose memories hold measurement
// files of our format with their recordings, a Vex412 meter with raw Vex412 files and files of
// our format, and a Vex407 meter with a raw Vex407 file.

#include "platform/vexsrv/world_p.h"

#include "platform/measreader/measbuilder.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace vexsrv {

namespace {

// Makes missing parent folders and replaces an existing file. A failed open also ends in the
// throw, because the stream is then already in a failed state when it is tested.
void WriteBytes(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Low byte first: 0x4A00 is stored as 00 4A. The buffer must already reach past at + 1, as nothing
// grows it.
void Put16(std::string &bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Packs two decimal digits into each byte, the first in the high half: "0012" becomes the bytes 00
// 12 in hex. Digits are expected in pairs; a last odd one is not written.
void PutBcd(std::string &bytes, std::size_t at, const std::string &digits)
{
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes[at + i / 2] = static_cast<char>(((digits[i] - '0') << 4) | (digits[i + 1] - '0'));
}

/// A level measurement of our format: one GLOBAL period with LAeq, LAF(max), LAF(min) and
/// the octave spectrum of Leq.
void WriteLevelFile(const fs::path &path, int instrumentType, uint32_t serial, const std::string &site,
                    const std::string &number, float laeq, int hour)
{
    measreader::MeasFile file;
    file.info.instrumentType = instrumentType;
    file.info.mode = 1;
    file.info.instrumentId = serial;
    file.info.names = {site, "Demo", number};
    file.info.headerText50 = site + " demo";
    auto &channel = file.addChannel(1).bands(1, 7, 12);
    channel.info.fullscale = 130;
    auto &global = channel.addObject(0);
    global.info.triggerTime = {2026, 6, 1, static_cast<int16_t>(hour), 0, 0, 0};
    global.info.periodLength = {0, 10, 0, 0};
    global.info.duration = {0, 10, 0, 0};
    global.broadband(CFunction(5, 0, 2), {laeq});
    // The other figures are offsets from LAeq, so each file stays consistent in itself: 62.4 gives
    // a maximum of 81.7 and a minimum of 44.2.
    global.broadband(CFunction(5, 2, 3), {laeq + 19.3f});
    global.broadband(CFunction(5, 2, 4), {laeq - 18.2f});
    global.banded(CFunction(2, 0, 2), 7, 6, {laeq - 7, laeq - 5, laeq - 3, laeq - 5, laeq - 9, laeq - 14});
    fs::create_directories(path.parent_path());
    file.write(path.string());
}

/// A short mono recording: 16-bit PCM at 8 kHz, a quarter second of a 440 Hz tone.
std::string WaveFile()
{
    // 8000 / 4 gives 2000 samples of two bytes, so 4000 data bytes follow the 44 header bytes.
    const uint32_t rate = 8000, samples = rate / 4;
    std::string bytes(44 + samples * 2, '\0');
    const auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bytes.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 + 4000 = 4036 for a file of 4044 bytes.
    put32(4, 36 + samples * 2);
    // The trailing blank belongs to the four-character chunk name "fmt ". The replaced length
    // equals the text length, so the offsets after it do not shift.
    bytes.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    Put16(bytes, 20, 1); // PCM
    Put16(bytes, 22, 1); // mono
    put32(24, rate);
    // Bytes per second: 8000 frames of one 16-bit sample make 16000. The frame size of 2 and the
    // sample width of 16 bits below must agree with it.
    put32(28, rate * 2);
    Put16(bytes, 32, 2);
    Put16(bytes, 34, 16);
    bytes.replace(36, 4, "data");
    put32(40, samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        // An amplitude of 8000 stays well inside the 16-bit range, and a quarter second holds 110
        // whole cycles, so the tone ends near zero.
        const double value = 8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate);
        // Goes through the signed type first, since converting a negative double straight to an
        // unsigned one is undefined; -1 becomes 0xFFFF.
        Put16(bytes, 44 + i * 2, static_cast<uint16_t>(static_cast<int16_t>(value)));
    }
    return bytes;
}

/// A raw Vex412 level file: header, setup and level block; LAeq and LCpeak stored (the zero words read as no
/// value), started 1 Jun 2026 at @p start (hhmmss) for 10 minutes.
std::string Vex412LevelFile(unsigned laeqWord, const std::string &start)
{
    // Three blocks of 128 bytes: the header at 0, the setup at 128 and the levels at 256. Bytes
    // not set below stay zero.
    std::string bytes(384, '\0');
    Put16(bytes, 0, 3);
    bytes[2] = 1; // Level
    bytes[3] = 2; // data
    Put16(bytes, 4, 0x2600);
    bytes[6] = static_cast<char>(156);
    const std::size_t setup = 128;
    // Twelve digits fill the six bytes from setup + 9 as day, month, year and time, so start must
    // have exactly six digits.
    PutBcd(bytes, setup + 9, "010626" + start);
    bytes[setup + 29] = 1;                 // Slow
    Put16(bytes, setup + 31 + 2 * 4, 900); // P5 = 90.0 %
    Put16(bytes, setup + 55, 120);         // fullscale
    const std::size_t leq = 256;
    // Packed decimal, so 0x10 means ten, not sixteen.
    bytes[leq + 3] = 0x10; // 0 h 10 min 0 s
    // Entry 6, counted from 0, of the 16-bit words that begin at leq + 6.
    Put16(bytes, leq + 6 + 2 * 6, laeqWord);
    Put16(bytes, leq + 32 + 2 * 10, 0x4A00); // C Peak
    return bytes;
}

/// A raw Vex407 level setup file: header and setup block (room «ROOM01», file 0012).
std::string Vex407SetupFile()
{
    // Just the header and the setup block, 128 bytes each; a setup file carries no levels.
    std::string bytes(256, '\0');
    Put16(bytes, 0, 2);
    bytes[2] = 1; // Level
    bytes[3] = 1; // setup
    Put16(bytes, 4, 0x3010);
    bytes[6] = static_cast<char>(151);
    const std::size_t setup = 128;
    // Exactly six characters replace six bytes; another length would resize the buffer and move
    // the fields after it.
    bytes.replace(setup + 1, 6, "ROOM01");
    PutBcd(bytes, setup + 7, "0012");
    PutBcd(bytes, setup + 9, "010626080000");
    bytes[setup + 15] = 2;
    PutBcd(bytes, setup + 16, "000130");
    Put16(bytes, setup + 37, 25);
    return bytes;
}

void SeedVex575(const fs::path &root)
{
    // The names under Memories match both the [Memory ...] sections and the folders created below,
    // and the serial number is the one passed to the measurement files. Change them together.
    WriteBytes(root / kManifestName,
               "; A Vex575 file instrument: measurements are files in two memories.\n"
               "[Instrument]\nModel=vex575\nPort=usb\nSerial=3001234\nIdentity=VEX575_FILE\n"
               "Version=2.31\nStatus=Idle\nVoltage=12.4 V\nLevel=58.6\n"
               "Memories=flash_volume,sd_card\n\n"
               "[Memory flash_volume]\nType=Flash\nFree=2097152\n\n"
               "[Memory sd_card]\nType=SD card\nFree=1073741824\n\n"
               "[Setup]\nRange=High\nWeighting=A\nDuration=00:10:00\nRecording=On\n\n"
               "[SetupTemplate]\nRange=Low,High\nWeighting=A,C,Z\nRecording=On,Off\n");
    const fs::path project = root / "flash_volume" / "Project 001";
    WriteLevelFile(project / "VEX575_FILE_0001.vbf", 12, 3001234, "Harbour", "0001", 62.4f, 8);
    // The recording carries the name of its measurement file with "_1" added.
    WriteBytes(project / "VEX575_FILE_0001_1.wav", WaveFile());
    WriteLevelFile(project / "VEX575_FILE_0002.vbf", 12, 3001234, "Harbour", "0002", 57.9f, 9);
    WriteLevelFile(root / "sd_card" / "Project 002" / "VEX575_FILE_0003.vbf", 12, 3001234, "Depot", "0003",
                   66.1f, 14);
}

void SeedVex412(const fs::path &root)
{
    WriteBytes(root / kManifestName,
               "; A Vex412 meter: raw Vex412 files and files of our format in one memory.\n"
               "[Instrument]\nModel=vex412\nPort=com1\nSerial=2104412\nIdentity=VEX412\n"
               "Version=3.02\nStatus=Running\nVoltage=9.1 V\nLevel=64.2\nMemories=Internal\n\n"
               "[Memory Internal]\nType=Internal\nFree=524288\n\n"
               "[Setup]\nRange=Low\nWeighting=A\nPeriod=00:01:00\n\n"
               "[SetupTemplate]\nRange=Low,High\nWeighting=A,C\n");
    const fs::path memory = root / "Internal";
    WriteBytes(memory / "MEAS01" / "L0001.vbf", Vex412LevelFile(0x4000, "080000"));
    // Starts half an hour after the first file, so the two ten-minute measurements do not overlap.
    WriteBytes(memory / "MEAS01" / "L0002.vbf", Vex412LevelFile(0x4280, "083000"));
    WriteLevelFile(memory / "MEAS02" / "Level_0003.vbf", 2, 2104412, "Office", "0003", 48.2f, 10);
    WriteBytes(memory / "SETUP.SET", "Range=Low\r\nWeighting=A\r\n");
}

void SeedVex407(const fs::path &root)
{
    WriteBytes(root / kManifestName, "; A Vex407 meter: one raw Vex407 file.\n"
                                     "[Instrument]\nModel=vex407\nPort=com2\nSerial=407118\nIdentity=VEX407\n"
                                     "Version=3.01\nStatus=Idle\nVoltage=6.0 V\nMemories=Internal\n\n"
                                     "[Memory Internal]\nType=Internal\nFree=65536\n");
    // Folder and file name repeat the room and the number 0012 stored inside the setup block.
    WriteBytes(root / "Internal" / "ROOM01" / "F0012.vbf", Vex407SetupFile());
}

} // namespace

// Gives each instrument its own folder with a manifest. A write error thrown on the way leaves the
// instruments and files written before it in place.
void SeedDemoWorld(const std::string &folder)
{
    const fs::path root(folder);
    SeedVex575(root / "vex575-file");
    SeedVex412(root / "vex412-meter");
    SeedVex407(root / "vex407-meter");
}

} // namespace vexsrv
