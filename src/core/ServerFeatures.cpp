/*
 * Turns the lines of a FEAT reply into a ServerFeatures record and builds the OPTS MLST command
 * from that record. FeaturesOf skips the reply's first and last lines and reads each feature's
 * first word regardless of case. It hands the rest of an MLST or HASH line to FactsOf or
 * HashAlgorithmsOf, which split on ';' and drop the '*' marker. MlstOptionsCommand reads only the
 * mlstFacts that FeaturesOf stored from an MLST line.
 */
#include "core/ServerFeatures.h"

#include <array>
#include <string_view>

namespace kovra {
namespace {

// Upper-cases ASCII letters only. Every other byte passes through unchanged, UTF-8 included, so
// the result does not depend on the locale.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// Splits "size*;type*;modify;" into {"size", "type", "modify"}. A trailing '*' is dropped, empty
// pieces such as the one after a final ';' are skipped, and the server's spelling is kept.
std::vector<std::string> FactsOf(std::string_view list) {
    std::vector<std::string> facts;
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        std::string_view fact = list.substr(0, end);
        // With no ';' left, this piece was the whole remainder, so the loop ends after it.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (!fact.empty() && fact.back() == '*') {
            fact.remove_suffix(1);
        }
        if (!fact.empty()) {
            facts.emplace_back(fact);
        }
    }
    return facts;
}

// "SHA-1;SHA-256*;MD5": every algorithm, the one marked as chosen now first.
std::vector<std::string> HashAlgorithmsOf(std::string_view list) {
    std::vector<std::string> algorithms;
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        std::string_view algorithm = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        const bool chosen = !algorithm.empty() && algorithm.back() == '*';
        if (chosen) {
            algorithm.remove_suffix(1);
        }
        if (algorithm.empty()) {
            continue;
        }
        // For "SHA-1;SHA-256*;MD5", SHA-1 is appended, SHA-256 goes to the front and MD5 is
        // appended, giving {SHA-256, SHA-1, MD5}. If several names carry '*', the last one marked
        // ends up first.
        algorithms.insert(chosen ? algorithms.begin() : algorithms.end(), Upper(algorithm));
    }
    return algorithms;
}

}  // namespace

ServerFeatures FeaturesOf(const std::vector<std::string>& replyLines) {
    ServerFeatures features;
    // Between "211-" and "211 End" each line names one feature after a blank; its name is its
    // first word and the rest its parameters.
    for (std::size_t i = 1; i + 1 < replyLines.size(); ++i) {
        std::string_view line = replyLines[i];
        const std::size_t begin = line.find_first_not_of(' ');
        if (begin == std::string_view::npos) {
            continue;
        }
        line = line.substr(begin);
        // Trailing CR and blanks are trimmed so that "UTF8\r" matches and "REST STREAM " compares
        // equal to STREAM.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        const std::size_t blank = line.find(' ');
        const std::string name = Upper(line.substr(0, blank));
        const std::string_view rest =
            blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (name == "EPSV") {
            features.epsv = true;
        } else if (name == "MLST" || name == "MLSD") {
            features.mlst = true;
            // MLSD alone sets mlst but leaves mlstFacts empty. A second MLST line replaces the
            // facts instead of adding to them.
            if (name == "MLST") {
                features.mlstFacts = FactsOf(rest);
            }
        } else if (name == "UTF8") {
            features.utf8 = true;
        } else if (name == "REST" && Upper(rest) == "STREAM") {
            features.restStream = true;
        } else if (name == "SIZE") {
            features.size = true;
        } else if (name == "HASH") {
            features.hashAlgorithms = HashAlgorithmsOf(rest);
        } else if (name == "XSHA256" || name == "XSHA1" || name == "XMD5") {
            // Commands are pushed as they are met, so a command listed twice appears twice.
            features.hashCommands.push_back(name);
        }
    }
    return features;
}

// Keeps the server's order and spelling, and matches names regardless of case. For facts {"Type",
// "size", "perm", "media-type"} the result is "OPTS MLST Type;size;perm;".
std::string MlstOptionsCommand(const ServerFeatures& features) {
    constexpr std::array<std::string_view, 9> kWanted = {"TYPE",     "SIZE",       "MODIFY",
                                                         "PERM",     "UNIX.MODE",  "UNIX.UID",
                                                         "UNIX.GID", "UNIX.OWNER", "UNIX.GROUP"};
    std::string command;
    for (const std::string& fact : features.mlstFacts) {
        const std::string upper = Upper(fact);
        for (const std::string_view wanted : kWanted) {
            if (upper == wanted) {
                command += fact + ";";
            }
        }
    }
    return command.empty() ? command : "OPTS MLST " + command;
}

}  // namespace kovra
