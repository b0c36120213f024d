/*
 * Turns file paths, texts and drop effects into the byte blocks that desktop programs exchange,
 * and reads such blocks back. SetFileList offers one list in several formats at once, so the URLs
 * and the effect must agree across them. On the reading side the formats are tried in a fixed
 * order, and the first usable one decides.
 */
#include "clipboardformats.h"

#include "platform/shell/shell.h"

#include <QMimeData>

#include <cstring>

namespace browser {

QByteArray UriListBlock(const std::vector<std::string> &files)
{
    QByteArray block;
    for (const std::string &file : files)
        block += QByteArray::fromStdString(shell::FileUrl(file)) + "\r\n";
    return block;
}

QByteArray GnomeCopiedFilesBlock(const std::vector<std::string> &files, int effect)
{
    QByteArray block = effect == kDropEffectMove ? "cut" : "copy";
    for (const std::string &file : files)
        block += "\n" + QByteArray::fromStdString(shell::FileUrl(file));
    return block;
}

QByteArray DropEffectBlock(int effect)
{
    // Unsigned, so the shifts are well defined; 2 becomes 02 00 00 00.
    const uint32_t value = static_cast<uint32_t>(effect);
    const char bytes[4] = {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
                           static_cast<char>((value >> 16) & 0xff), static_cast<char>(value >> 24)};
    return QByteArray(bytes, 4);
}

void SetFileList(QMimeData &data, const std::vector<std::string> &files, int effect)
{
    data.setData(kUriListMime, UriListBlock(files));
    data.setData(kGnomeCopiedFilesMime, GnomeCopiedFilesBlock(files, effect));
    data.setData(kDropEffectMime, DropEffectBlock(effect));
    if (effect == kDropEffectMove)
        data.setData(kKdeCutSelectionMime, "1");
}

void SetTextBlock(QMimeData &data, const std::string &text)
{
    data.setData(kTextMime, QByteArray::fromStdString(text));
}

std::vector<std::string> FilesOfUriList(const QByteArray &block)
{
    std::vector<std::string> files;
    // Splitting at LF and dropping a final CR reads both CR LF and plain LF lists.
    for (QByteArray line : block.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const std::string path = shell::PathFromFileUrl(line.toStdString());
        if (!path.empty())
            files.push_back(path);
    }
    return files;
}

std::optional<std::vector<std::string>> FileListOf(const QMimeData *data)
{
    // No list at all is nullopt; a list without a single local file is an empty vector.
    if (data == nullptr)
        return std::nullopt;
    if (data->hasFormat(kUriListMime))
        return FilesOfUriList(data->data(kUriListMime));
    if (data->hasFormat(kGnomeCopiedFilesMime))
        return FilesOfUriList(data->data(kGnomeCopiedFilesMime));
    return std::nullopt;
}

int DropEffectOf(const QMimeData *data)
{
    if (data == nullptr)
        return kDropEffectNone;
    if (data->hasFormat(kDropEffectMime)) {
        const QByteArray block = data->data(kDropEffectMime);
        // A shorter block is passed over, and the next formats decide.
        if (block.size() >= 4) {
            uint32_t value = 0;
            // From the highest byte down: 02 00 00 00 gives 2. The unsigned cast keeps bytes above
            // 0x7f from being sign-extended.
            for (int i = 3; i >= 0; --i)
                value = (value << 8) | static_cast<unsigned char>(block[i]);
            return static_cast<int>(value);
        }
    }
    if (data->hasFormat(kGnomeCopiedFilesMime)) {
        const QByteArray block = data->data(kGnomeCopiedFilesMime);
        return block.startsWith("cut\n") || block == "cut" ? kDropEffectMove : kDropEffectCopy;
    }
    if (data->hasFormat(kKdeCutSelectionMime))
        return data->data(kKdeCutSelectionMime).startsWith('1') ? kDropEffectMove : kDropEffectCopy;
    return kDropEffectNone;
}

} // namespace browser
