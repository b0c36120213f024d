#pragma once

// The browser document: so far only its id.

#include <QObject>

class CVexRoamDoc : public QObject {
    Q_OBJECT
public:
    explicit CVexRoamDoc(int id, QObject *parent = nullptr);
    int GetId() const;

private:
    int m_id;
};
