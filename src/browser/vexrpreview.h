#pragma once

// PLACEHOLDER of the browser's text preview (lower right pane): a read-only text that the
// document's state dump writes into. The preview work replaces this file with the real view.

#include "browser/commandmap.h"

#include <QPlainTextEdit>

#include <string>

class CVexRoamDoc;

class CVexRPreview : public QPlainTextEdit, public CommandTarget {
    Q_OBJECT
public:
    explicit CVexRPreview(CVexRoamDoc *document, QWidget *parent = nullptr);

    CVexRoamDoc *GetDocument() const { return m_document; }

    /// Replaces the whole text ("\r\n" line ends are shown as line breaks).
    void SetText(const std::string &text);
    /// The whole text as set.
    const std::string &GetText() const { return m_text; }

private:
    CVexRoamDoc *m_document;
    std::string m_text;
};
