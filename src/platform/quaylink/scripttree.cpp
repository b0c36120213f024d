// A script run's walk through its folders: checking both ends, copying entry by entry with the
// questions the script asks for, and deleting a folder tree.

#include "scriptrunner_p.h"

namespace Quaylink {

int32_t ScriptRunner::run()
{
    src = endpoint(script.m_src, ownedSrc);
    dst = script.m_operation == ScriptOperation::Copy ? endpoint(script.m_dst, ownedDst) : src;
    engine.firstRequests = true;
    // A link its peer closed just before the script began (an idle link the server ended) is
    // opened again, as it would be for a first request that met the close.
    for (FileServer *server : {src, dst})
        if (server && !server->IsConnected() && server->LinkError() == ErrConnectionFailed)
            server->Reopen();
    if (!src || !dst || !src->IsConnected() || !dst->IsConnected())
        return ErrCouldNotConnect;
    if (script.m_operation == ScriptOperation::Delete)
        return runDelete();

    FileInfo info;
    int32_t e = stat(src, script.SrcDir(), info);
    if (stopped())
        return error;
    if (e != ErrOk || !info.IsDirectory())
        return ErrInvalidSourceDirectory;
    e = stat(dst, script.DstDir(), info);
    if (stopped())
        return error;
    if (e == ErrOk && !info.IsDirectory())
        return ErrInvalidDestinationDirectory;
    if (e != ErrOk) {
        Packet mk(PtMakeDirectory, PacketSize::Medium);
        mk << script.DstDir();
        if (simple(dst, mk) != ErrOk)
            return stopped() ? error : ErrInvalidDestinationDirectory;
        created(script.DstDir());
    }

    std::vector<std::string> names = script.SelectedFiles();
    if (names.empty()) {
        std::vector<FileInfo> entries;
        if (list(src, script.SrcDir(), entries) != ErrOk)
            return stopped() ? error : ErrInvalidSourceDirectory;
        for (const FileInfo &f : entries)
            names.push_back(f.FileName(false));
    }
    for (const std::string &name : names) {
        if (stopped() || engine.aborting) {
            note(ErrCancelled);
            break;
        }
        copyEntry("", name);
    }
    settle();
    return error;
}

void ScriptRunner::created(const std::string &path)
{
    settle();
    Packet p(PtCreated);
    p << path;
    engine.post(p);
}

void ScriptRunner::copyEntry(const std::string &rel, const std::string &name, const FileInfo *listed,
                             const std::map<std::string, FileInfo> *dstListed)
{
    std::string relName = rel.empty() ? name : rel + "\\" + name;
    if (!isPlainName(name)) {
        // A name from the peer that could point anywhere else, or longer than any file
        // system takes, is refused before any write; the message shows it cut short.
        const std::string shown = rel.empty() ? shownName(name) : rel + "\\" + shownName(name);
        fileError(ErrInvalidName, false, shown, shown);
        return;
    }
    std::string srcFolder = rel.empty() ? script.SrcDir() : joinPath(script.SrcDir(), rel);
    std::string dstFolder = rel.empty() ? script.DstDir() : joinPath(script.DstDir(), rel);
    std::string srcPath = joinPath(srcFolder, name);
    std::string dstPath = joinPath(dstFolder, name);

    FileInfo s, d;
    if (listed) {
        s = *listed;
    } else if (stat(src, srcPath, s) != ErrOk) {
        if (namesFailures())
            fileError(reasonFor(ErrSourceFileInfo), !stopped(), relName, relName);
        return;
    }
    s.SetFileName(name);
    int32_t de = ErrNotFound;
    if (dstListed) {
        if (auto it = dstListed->find(name); it != dstListed->end()) {
            d = it->second;
            de = ErrOk;
        }
    } else {
        de = stat(dst, dstPath, d);
    }
    if (stopped())
        return;
    bool exists = de == ErrOk;
    if (exists)
        d.SetFileName(name);

    if (s.IsDirectory()) {
        if (exists && !d.IsDirectory()) {
            mismatch(relName, relName, s, d);
            return;
        }
        PromptType kind = exists ? PtDirBoth : PtDirSourceOnly;
        if (decide(PtDirPrompt, kind, relName, relName, &s, exists ? &d : nullptr) != ToTransfer)
            return;
        // The source folder is read first when the destination is another server: its answer
        // comes while the files still being written in the background are finished, which the
        // destination's folder waits for.
        std::vector<FileInfo> children;
        const bool listFirst = src != dst;
        const int32_t listed = listFirst ? list(src, srcPath, children) : ErrOk;
        // Its first files are opened then too.
        if (listFirst && listed == ErrOk)
            openAhead(srcPath, children, 0);
        if (!exists) {
            Packet mk(PtMakeDirectory, PacketSize::Medium);
            mk << dstPath;
            if (int32_t e = simple(dst, mk)) {
                for (const FileInfo &c : children)
                    releaseOpen(joinPath(srcPath, c.FileName(false)));
                if (!stopped())
                    fileError(e, false, relName, relName);
                return;
            }
            created(dstPath);
        }
        if (int32_t e = listFirst ? listed : list(src, srcPath, children)) {
            if (!stopped())
                fileError(e, false, relName, relName);
            return;
        }
        // On this PC the destination folder is read once instead of asking for each entry
        // (a folder just made is empty). Not on an instrument, which matches names
        // without regard to case.
        std::map<std::string, FileInfo> dstEntries;
        bool dstKnown = false;
        if (isPcFolder(dst, dstPath)) {
            std::vector<FileInfo> there;
            dstKnown = !exists || list(dst, dstPath, there) == ErrOk;
            for (const FileInfo &t : there)
                dstEntries[t.FileName(false)] = t;
        }
        for (size_t i = 0; i < children.size(); ++i) {
            if (stopped() || engine.aborting) {
                note(ErrCancelled);
                releaseOpens();
                return;
            }
            // The next files are opened ahead, so that their round trips overlap.
            openAhead(srcPath, children, i);
            const FileInfo &c = children[i];
            copyEntry(relName, c.FileName(false), &c, dstKnown ? &dstEntries : nullptr);
            releaseOpen(joinPath(srcPath, c.FileName(false)));
        }
        sendCloses();
        askDestinationOnly(relName, srcPath, dstPath, children);
        return;
    }

    if (exists && d.IsDirectory()) {
        mismatch(relName, relName, s, d);
        return;
    }
    PromptType kind = PtFileSourceOnly;
    if (exists) {
        if (s.FileSize() != d.FileSize())
            kind = PtFileSizeDiffers;
        else if (s.ModificationTime() > d.ModificationTime())
            kind = PtFileSourceNewer;
        else if (s.ModificationTime() < d.ModificationTime())
            kind = PtFileSourceOlder;
        else
            kind = PtFileBoth;
    }
    if (decide(PtFilePrompt, kind, relName, relName, &s, exists ? &d : nullptr) != ToTransfer)
        return;
    copyFile(relName, srcPath, dstPath, s, exists);
}

void ScriptRunner::askDestinationOnly(const std::string &rel, const std::string &srcPath,
                                      const std::string &dstPath, const std::vector<FileInfo> &children)
{
    if (script.PromptOption(PtDirDestinationOnly) != ToAsk && script.PromptOption(PtFileDestinationOnly) != ToAsk)
        return;
    std::vector<FileInfo> others;
    if (list(dst, dstPath, others) != ErrOk)
        return;
    for (const FileInfo &o : others) {
        bool onSource = false;
        for (const FileInfo &c : children)
            onSource = onSource || c.FileName(false) == o.FileName(false);
        if (onSource || stopped())
            continue;
        std::string relName = rel + "\\" + o.FileName(false);
        if (o.IsDirectory())
            decide(PtDirPrompt, PtDirDestinationOnly, relName, relName, nullptr, &o);
        else
            decide(PtFilePrompt, PtFileDestinationOnly, relName, relName, nullptr, &o);
    }
}

bool ScriptRunner::isPcFolder(FileServer *server, const std::string &path)
{
    return server->ConnectionType() == CtLocal && !path.empty() && path[0] == '/';
}

int32_t ScriptRunner::runDelete()
{
    std::vector<std::string> names = script.SelectedFiles();
    for (const std::string &name : names) {
        if (engine.aborting) {
            note(ErrCancelled);
            break;
        }
        if (!isPlainName(name)) {
            fileError(ErrInvalidName, false, shownName(name), shownName(name));
            continue;
        }
        std::string path = joinPath(script.SrcDir(), name);
        FileInfo info;
        int32_t e = stat(src, path, info);
        if (stopped())
            break;
        if (e == ErrOk && info.IsDirectory()) {
            Packet r(PtRemoveDirectory, PacketSize::Medium);
            r << path << true;
            e = simple(src, r);
            Packet p(PtDirDeleted);
            p << static_cast<uint32_t>(e) << name << true << path;
            engine.post(p);
        } else {
            if (e == ErrOk) {
                Packet r(PtRemoveFile, PacketSize::Medium);
                r << path;
                e = simple(src, r);
            }
            Packet p(PtFileDeleted);
            p << static_cast<uint32_t>(e) << name;
            engine.post(p);
        }
        if (e == ErrOk)
            ++script.m_filesDone;
        else
            note(e);
        if (stopped())
            break;
    }
    return error;
}

} // namespace Quaylink
