/*
 * Maps the four display styles onto Qt's two view modes; List and Report both give list mode with
 * 16-pixel icons, and only Icon uses 32 pixels.
 */
#include "vexrlistview.h"

CVexRListView::CVexRListView(CVexRoamDoc *document, QWidget *parent) : QListWidget(parent), m_document(document)
{
    setObjectName(QStringLiteral("listView"));
    SetStyle(Report);
}

void CVexRListView::SetStyle(Style style)
{
    m_style = style;
    const bool icons = style == Icon || style == SmallIcon;
    setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    setIconSize(style == Icon ? QSize(32, 32) : QSize(16, 16));
}

void CVexRListView::Arrange()
{
    doItemsLayout();
}
