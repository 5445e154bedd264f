// Saving a dictionary without losing what another process saved meanwhile.
//
// Two zynkey processes may have the same user dictionary loaded (a repl left open while
// `train --save` runs), and so may a keyboard and any other host of the library. The library's
// own save (LatinNlpSession::persistDictionary) takes care of it: under the file's save lock it
// writes the dictionary as it is when nobody saved the file since this process read it, and
// otherwise reads the file again and makes this process's changes (trainings, forgets and
// unforgets through the session) once more on top of it. The tool only counts its changes, to
// know whether there is anything to save.
#include <fmt/format.h>

#include "cli.hpp"

namespace fs = std::filesystem;

namespace zynkey_cli {

zyn::nlp::LatinDictionary& SessionSetup::dictionary(int slot) {
    auto& slots = session->state.dictionaries;
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots.size() || !slots[static_cast<std::size_t>(slot)]) {
        throw Failure(fmt::format("{}: no dictionary in slot {} (the configuration loads {})", configPath.string(), slot,
                                  slots.size()));
    }
    return *slots[static_cast<std::size_t>(slot)];
}

void SessionSetup::train(int slot, const std::vector<std::string>& sentence, int ngramLevel) {
    session->train(&dictionary(slot), sentence, ngramLevel);
    changes[slot] += 1;
}

void SessionSetup::trainChosen(int slot, const std::vector<std::string>& sentence, int ngramLevel,
                               const std::vector<std::size_t>& chosen) {
    session->trainChosen(&dictionary(slot), sentence, ngramLevel, chosen);
    changes[slot] += 1;
}

void SessionSetup::save(int slot) {
    const fs::path path = slot == 0 ? userDictionaryPath : dictionary(slot).filePath;
    if (slot == 0 && !userDictionarySavable()) {
        throw Failure(fmt::format("the user dictionary is not saved: {}", userDictionaryUnsaved));
    }
    dictionary(slot);
    if (slot == 0) createUserDictionaryFolder(path);  // the first save creates it
    try {
        session->persistDictionary(static_cast<signed char>(slot));
    } catch (const std::exception& e) {
        throw Failure(fmt::format("{}: cannot save the dictionary: {}", path.string(), e.what()));
    }
    changes[slot] = 0;  // on disk now
    // A merge may have read the file with lines left out: say so, as at the start.
    if (slot == 0) {
        const zyn::nlp::UserDictionaryReport report = session->userDictionaryReport();
        if (!report.empty() && report.message.find("while saving") != std::string::npos) warnAbout(report);
    }
}

}  // namespace zynkey_cli
