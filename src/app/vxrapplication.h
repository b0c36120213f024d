#pragma once

// CVxrApplication: what the automation interface IVxrApplication does, apart from the bus. The
// bus object (CAppServer) hands every call to it; tests and the benchmark call it directly.
//
// @code
//   CVxrApplication vxr(theApp);
//   const CVxrApplication::ConvertReply reply = vxr.Convert({"/data/m.vbf", "report,excel"});
//   if (reply.status == CVxrApplication::Status::Ok)
//       ...                                   // reply.resultName: the ConversionResult list text
//   std::string message = vxr.LastResult();   // "OK", or the last message shown meanwhile
// @endcode
//
// Every member that does work first sets the last result text to "OK" (Document after the
// look-up, the conversions after reading their arguments); a message shown while a call runs
// replaces it. A read (a property get, LastResult) leaves the text its client reads as "OK":
// the property gets here read their value only, and the bus object resets the text, which is,
// while another call's work runs, the one the other clients see (appserver.h). Failed is the
// interface's E_FAIL.

#include <optional>
#include <string>
#include <vector>

namespace browser {
class CVexRoamDoc;
} // namespace browser

namespace app {

class CVexRoamApp;

class CVxrApplication {
public:
    enum class Status { Ok, Failed };

    explicit CVxrApplication(CVexRoamApp &app);

    /// The document of the active browser window; Failed without one.
    Status ActiveDocument(browser::CVexRoamDoc *&document);
    /// A new visible browser document; @p ids receives its id.
    Status NewDocument(std::string &ids, browser::CVexRoamDoc *&document);
    /// Opens the connection template @p filename (an open one gives its document).
    Status OpenDocument(const std::string &filename, std::string &ids, browser::CVexRoamDoc *&document);
    /// Opens the connection template a second start of the program hands over, and shows the
    /// main window with it. The last result text is the scripts' and stays as it was, also
    /// when the template cannot be opened (the message says why).
    ///
    /// @return false when the template could not be opened
    bool OpenHandedOver(const std::string &filename);
    /// The open document whose id is exactly @p ids; Failed when none is.
    Status Document(const std::string &ids, browser::CVexRoamDoc *&document);

    /// Shows the main window with the show command @p mode (0 hides it and puts it at the
    /// bottom; any other mode brings it to the front).
    void Show(int mode);
    /// IVxrDocument's Show: shows @p document's window with the show command @p mode, brings it
    /// to the top and repaints its views.
    void ShowDocument(browser::CVexRoamDoc *document, int mode);
    /// Stores the client's name (in lower case) and its other text.
    void setClientInfo(const std::string &name, const std::string &other);

    /// The arguments of one conversion member (ConverFile, ConverFile2, ConverFile3).
    struct ConvertCall {
        /// A path or a list text of paths; for an overview the first element is the output
        /// folder and the others (or the first itself) are covered.
        std::string filename;
        /// List text: element 0 "overview" (any case) or anything else, element 1 "excel" (any
        /// case) for workbooks, else text sheets. Without funcList the elements after the second
        /// name an overview's functions (in their own case); with it there must be exactly two,
        /// read in lower case.
        std::string reportType;
        /// ConverFile2 and ConverFile3: the overview's functions; a conversion then takes
        /// filename whole as one path. None: ConverFile.
        std::optional<std::string> funcList;
        /// ConverFile3: the overview dialog is shown.
        bool showDialog = false;
    };
    /// What a conversion member answers.
    struct ConvertReply {
        /// Failed when reportType has too few (or, with funcList, other than two) elements, or
        /// an overview has no file; a conversion that fails inside the driver is still Ok.
        Status status = Status::Ok;
        /// The driver's result text; for several files that of the last one.
        std::string resultName;
    };
    /// Converts files, or makes an overview, as @p call says.
    ConvertReply Convert(const ConvertCall &call);

    int GetEmbrace();
    /// Stores 1 for any non-zero value.
    void PutEmbrace(int value);
    int GetOptionKalder();
    /// Only the low eight bits count.
    void PutOptionKalder(int value);
    std::string GetDecimals();
    void PutDecimals(const std::string &value);
    std::string GetSeparator();
    void PutSeparator(const std::string &value);

    /// The last result text; it is "OK" again afterwards.
    std::string LastResult();
    /// LastResult of the text @p text: returned, and "OK" afterwards.
    static std::string TakeLastResult(std::string &text);
    /// The text of a member that succeeded with nothing to tell.
    static constexpr const char *kOK = "OK";

private:
    /// Convert, with every message it shows added to @p told (as shown): Convert decides from
    /// them what the last result text becomes.
    ConvertReply convertTelling(const ConvertCall &call, std::vector<std::string> &told);

    CVexRoamApp &m_app;
};

} // namespace app
