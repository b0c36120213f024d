// Small pieces of the instrument endings tests: tree lookups, bounded waits, a user action run
// as the window's event loop runs one, and a message box that stays open as a real one does.
#pragma once

#include "browser/models/treemodel.h"
#include "browser/views/vexrtreeview.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

using browser::TreeItem;

inline TreeItem *childNamed(TreeItem *parent, const QString &text)
{
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
        if (parent->child(i)->text() == text)
            return parent->child(i);
    }
    return nullptr;
}

/// The item reached from @p start through the children named @p names, each expanded in
/// @p tree on the way (so an instrument folder is listed); null when one is missing.
inline TreeItem *folderBelow(browser::CVexRTreeView &tree, TreeItem *start, const std::vector<QString> &names)
{
    TreeItem *item = start;
    for (const QString &name : names) {
        tree.SetExpanded(item, true);
        item = childNamed(item, name);
        if (item == nullptr)
            return nullptr;
    }
    return item;
}

/// Serves the window's events until @p done answers true, for at most 30 s.
inline bool serveUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

/// Runs @p action as the window's event loop runs the handler of one input of the user.
inline void asUserAction(const std::function<void()> &action)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        action();
        loop.quit();
    });
    loop.exec();
}

/// A folder listing of @p files measurement files, as the instrument answers it.
inline std::string longFolderReply(int files)
{
    std::string reply = "{name,length,time,type,attr}";
    for (int i = 0; i < files; ++i)
        reply += ",{M" + std::to_string(100000 + i) + ".vbf,16,0,Measurement,FM}";
    return reply;
}

/// How many lines of instrument @p id's command log equal @p line from position @p from on.
inline int sentSince(const char *id, size_t from, const std::string &line)
{
    const std::vector<std::string> log = vexsrv::CommandLog(id);
    int count = 0;
    for (size_t i = from; i < log.size(); ++i)
        count += log[i] == line ? 1 : 0;
    return count;
}

/// The push button of @p parent that reads @p text.
inline QPushButton *buttonReading(QWidget *parent, const QString &text)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

/// A message box that stays open as a real one does: its own event loop runs @p whileOpen.
class OpenBoxPrompter : public ui::Prompter {
public:
    explicit OpenBoxPrompter(std::function<void()> whileOpen) : m_whileOpen(std::move(whileOpen)) {}
    ui::Answer show(const ui::Message &message) override
    {
        texts.push_back(message.text);
        QEventLoop loop; // one level deeper, as QMessageBox::exec
        QTimer::singleShot(0, &loop, [&] {
            if (m_whileOpen)
                m_whileOpen();
            loop.quit();
        });
        loop.exec();
        return ui::Answer::Ok;
    }
    std::vector<std::string> texts;

private:
    std::function<void()> m_whileOpen;
};

} // namespace
