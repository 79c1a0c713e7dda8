/*
 * Tracks which tutorial cards were shown in a local record and keeps the on/off flag in the shared
 * preferences. The constructor loads the cards, `see` and `replay` store them, and every change
 * made here to the flag goes through `setOn`.
 */
#include "shell/tutorial_progress.h"

#include <algorithm>
#include <string>

#include "shell/storage.h"

namespace shell {

TutorialProgress::TutorialProgress(Storage& storage, Preferences& preferences)
    : storage_(storage),
      preferences_(preferences),
      cards_(storage.loadTable(kSeenCardsFile).value_or(Record::object())) {}

bool TutorialProgress::on() const {
    return boolField(preferences_.settings, "tutorial", true);
}

bool TutorialProgress::seen(std::string_view card) const {
    return boolField(cards_, card, false);
}

void TutorialProgress::see(std::string_view card) {
    if (seen(card)) return;
    cards_[std::string(card)] = true;
    storage_.saveTable(cards_, kSeenCardsFile);
    // Checked against the card list, not by a count, so a stored name outside it cannot end the
    // tutorial.
    if (std::ranges::all_of(kTutorialCards, [this](std::string_view c) { return seen(c); }))
        setOn(false);
}

void TutorialProgress::skip() {
    setOn(false);
}

void TutorialProgress::replay() {
    cards_ = Record::object();
    storage_.saveTable(cards_, kSeenCardsFile);
    setOn(true);
}

void TutorialProgress::setOn(bool on) {
    if (this->on() == on) return;
    preferences_.settings["tutorial"] = on;
    preferences_.savePref();
}

}  // namespace shell
