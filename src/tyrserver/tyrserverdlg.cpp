#include "tyrserverdlg.h"

#include "engine/transferengine.h"
#include "tyrtexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tyrserver {

CTyrServerDlg::CTyrServerDlg(TransferEngine &engine, QWidget *parent)
    : QDialog(parent), m_Status(new QLabel(QStringLiteral("Static"), this)), m_Log(new QPlainTextEdit(this)),
      m_FileBar(new QProgressBar(this)), m_TotalBar(new QProgressBar(this)),
      m_Ok(new QPushButton(QStringLiteral("OK"), this)), m_Cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_LogFlush(new QTimer(this))
{
    setWindowTitle(QString::fromLatin1(texts::kWindowCaption));
    m_Status->setObjectName(QStringLiteral("status"));
    // The status line holds names from the link and the peer: shown as they are.
    m_Status->setTextFormat(Qt::PlainText);
    m_Log->setObjectName(QStringLiteral("log"));
    m_Log->setReadOnly(true);
    // The widget shows the latest lines only; the engine's log text keeps them all.
    m_Log->setMaximumBlockCount(kLogLinesShown);
    m_LogFlush->setSingleShot(true);
    m_LogFlush->setInterval(kLogFlushMs);
    connect(m_LogFlush, &QTimer::timeout, this, &CTyrServerDlg::FlushLog);
    m_FileBar->setObjectName(QStringLiteral("fileProgress"));
    m_TotalBar->setObjectName(QStringLiteral("totalProgress"));
    for (QProgressBar *bar : {m_FileBar, m_TotalBar}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    // The buttons exist for the completed state but stay out of the layout's sight.
    m_Ok->hide();
    m_Cancel->hide();
    connect(m_Ok, &QPushButton::clicked, this, &CTyrServerDlg::accept);
    connect(m_Cancel, &QPushButton::clicked, this, &CTyrServerDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_Status);
    layout->addWidget(m_Log, 1);
    layout->addWidget(new QLabel(QStringLiteral("Current file"), this));
    layout->addWidget(m_FileBar);
    layout->addWidget(new QLabel(QStringLiteral("Total files"), this));
    layout->addWidget(m_TotalBar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_Ok);
    buttons->addWidget(m_Cancel);
    layout->addLayout(buttons);
    resize(480, 320);

    connect(&engine, &TransferEngine::logAppended, this, &CTyrServerDlg::AppendLogLine);
    connect(&engine, &TransferEngine::logReplaced, this, &CTyrServerDlg::ReplaceLog);
    connect(&engine, &TransferEngine::statusChanged, this,
            [this](const std::string &text) { m_Status->setText(QString::fromStdString(text)); });
    connect(&engine, &TransferEngine::progressChanged, this, &CTyrServerDlg::ShowProgress);
    connect(&engine, &TransferEngine::transferCompleted, this, &CTyrServerDlg::ShowTransferCompleted);
    connect(&engine, &TransferEngine::linkEnded, this, [] { QApplication::beep(); });
}

void CTyrServerDlg::AppendLogLine(const std::string &line)
{
    // A transfer of many files logs thousands of lines a second: appended lines reach the
    // widget in batches, so the window (and the clients the engine serves) keeps up.
    QString shown = QString::fromStdString(line);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_PendingLines.push_back(shown);
    if (m_PendingLines.size() > kLogLinesShown)
        m_PendingLines.pop_front();
    if (!m_LogFlush->isActive())
        m_LogFlush->start();
}

void CTyrServerDlg::ReplaceLog(const std::string &text)
{
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_PendingLines.clear();
    m_Log->setPlainText(shown);
    m_Log->verticalScrollBar()->setValue(m_Log->verticalScrollBar()->maximum());
}

void CTyrServerDlg::FlushLog()
{
    if (m_PendingLines.isEmpty())
        return;
    m_Log->appendPlainText(m_PendingLines.join(QLatin1Char('\n')));
    m_PendingLines.clear();
    m_Log->verticalScrollBar()->setValue(m_Log->verticalScrollBar()->maximum());
}

std::string CTyrServerDlg::StatusText() const
{
    return m_Status->text().toStdString();
}

void CTyrServerDlg::ShowProgress(int file, int total)
{
    m_FileBar->setValue(file);
    m_TotalBar->setValue(total);
}

void CTyrServerDlg::ShowTransferCompleted()
{
    m_Ok->setEnabled(true);
    m_Ok->setFocus();
    m_Cancel->setEnabled(false);
}

void CTyrServerDlg::closeEvent(QCloseEvent *e)
{
    if (m_ObjectAttached) {
        hide();
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void CTyrServerDlg::accept()
{
    if (m_ObjectAttached)
        hide();
    else
        QDialog::accept();
}

void CTyrServerDlg::reject()
{
    if (m_ObjectAttached)
        hide();
    else
        QDialog::reject();
}

} // namespace tyrserver
