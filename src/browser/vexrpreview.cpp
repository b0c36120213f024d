/*
 * Keeps each text exactly as set, for GetText, and shows a read-only copy with line ends
 * simplified.
 */
#include "vexrpreview.h"

CVexRPreview::CVexRPreview(CVexRoamDoc *document, QWidget *parent) : QPlainTextEdit(parent), m_document(document)
{
    setObjectName(QStringLiteral("preview"));
    setReadOnly(true);
}

void CVexRPreview::SetText(const std::string &text)
{
    m_text = text;
    setPlainText(QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}
