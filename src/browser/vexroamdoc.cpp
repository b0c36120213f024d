#include "vexroamdoc.h"

CVexRoamDoc::CVexRoamDoc(int id, QObject *parent) : QObject(parent), m_id(id) {}

int CVexRoamDoc::GetId() const
{
    return m_id;
}
