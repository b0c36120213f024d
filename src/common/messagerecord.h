#pragma once

// The messages one piece of work told the user, kept as values for the work's outcome.
//
// @code
//   std::vector<std::string> told;
//   {
//       const common::MessageRecord record;
//       saved = run.Convert();                 // "File save error" is shown as always
//       told = record.Texts();                 // {"File save error"}
//   }
//   return Outcome{saved, told};              // the caller decides what becomes of them
// @endcode
//
// While a MessageRecord lives, the text of every box that ShowMessage or ShowMessageId shows is
// kept, as shown (the text the last result took). The record is a layer on the installed
// prompter (ui::setPrompter), the door every box goes through: it passes each box on unchanged
// and is taken off again when the record ends. Records nest, each keeping what passed while it
// lived; install and end them in the reverse order, like every prompter swap. A box that a
// prompter installed later keeps for itself (the user's hand-over, whose boxes are held apart
// from a script's call: app/buscallmessages.h) is not the work's and never reaches the record,
// nor does a box shown other than through ShowMessage (a held-back box shown after its call,
// an instrument's message).

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Prompter;
}

namespace common {

class MessageRecord {
public:
    MessageRecord();
    ~MessageRecord();
    MessageRecord(const MessageRecord &) = delete;
    MessageRecord &operator=(const MessageRecord &) = delete;

    /// The texts shown so far, in order.
    const std::vector<std::string> &Texts() const { return m_texts; }

    /// The prompter below @p prompter when @p prompter is a record's layer; null otherwise
    /// (for code that looks at the installed prompters through the records on them).
    static ui::Prompter *Below(ui::Prompter *prompter);

private:
    std::vector<std::string> m_texts;
    /// The prompter below this record's layer, installed again when the record ends.
    std::unique_ptr<ui::Prompter> m_below;
};

/// @p texts, one after the other, each on lines of its own.
std::string JoinedMessages(const std::vector<std::string> &texts);

} // namespace common
