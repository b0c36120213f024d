#pragma once

// One browser document on the session bus: "/Documents/<id>", interface
// "com.vexmoor.VexRoam.Document" (IVxrDocument). It is a child of its document, so it leaves
// the bus when the document closes.
//
// @code
//   auto *object = new CDocumentObject(document, clients, [](CVexRoamDoc *d, int mode) { ... });
//   if (!object->Register()) delete object;
// @endcode

#include "platform/automation/automation.h"

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include <functional>

namespace browser {
class CVexRoamDoc;
} // namespace browser

namespace app {

/// The D-Bus interface of a document object.
constexpr const char *kDocumentInterface = "com.vexmoor.VexRoam.Document";

class CDocumentObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vexmoor.VexRoam.Document")
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QDBusObjectPath Application READ Application)
public:
    using ShowFunction = std::function<void(browser::CVexRoamDoc *, int)>;

    /// @param document  the document (the parent of this object)
    /// @param clients   where callers are counted
    /// @param show      what Show does with the document's window
    CDocumentObject(browser::CVexRoamDoc *document, automation::ClientTracker &clients, ShowFunction show);
    ~CDocumentObject() override;

    /// "/Documents/" + the document's id.
    QString Path() const { return m_path; }
    /// Exports the object; false when the bus refuses it.
    bool Register();

    QString Id();
    QDBusObjectPath Application();

public slots:
    void Show(int mode);

private:
    /// Counts the caller; false when the program is ending and has refused the call.
    bool admitted();

    browser::CVexRoamDoc *m_document;
    automation::ClientTracker &m_clients;
    ShowFunction m_show;
    QString m_path;
    bool m_registered = false;
};

} // namespace app
