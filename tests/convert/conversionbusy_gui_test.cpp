// A conversion run in a program with a screen makes no window of its own: the skeleton says it
// is busy through the process-wide busy display, which the program's window side shows.
#include "conversion_helper.h"
#include "convert/fileconverter.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vexhaul::test;

namespace {

/// The captions of the windows shown while it lives.
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    std::vector<std::string> captions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow())
            captions.push_back(widget->windowTitle().toStdString());
        return false;
    }
};

TEST(ConversionBusy, TheSkeletonShowsNoWindowAndReportsThroughTheBusyDisplay)
{
    ConversionEnvironment env;
    TempTree tree;
    WriteLevelMeasurement(tree.path("site.vbf"));
    auto recording = std::make_unique<ui::RecordingBusyDisplay>();
    const ui::RecordingBusyDisplay &display = *recording;
    struct Case {
        const char *what;
        bool recorded;
    };
    for (const Case &c : {Case{"the default display", false}, Case{"a recording display", true}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ui::ScopedBusyDisplay> installed;
        if (c.recorded)
            installed = std::make_unique<ui::ScopedBusyDisplay>(std::move(recording));
        ShownWindows shown;
        const std::string results = convert::FileConverter().ConvertFile(tree.path("site.vbf"), false);
        EXPECT_FALSE(results.empty());
        EXPECT_TRUE(shown.captions.empty()) << shown.captions.front();
        if (!c.recorded)
            continue;
        // One busy indication per conversion of the level report's family, each captioned.
        ASSERT_FALSE(display.captions().empty());
        for (const std::string &caption : display.captions())
            EXPECT_EQ(caption, "Converting files ...");
        EXPECT_FALSE(display.messages().empty());
    }
}

} // namespace
