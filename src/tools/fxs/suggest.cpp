/*
 * Suggests a close name for a mistyped word. Distance measures how many edits turn one word into
 * another, ignoring case and counting a swap of two neighbouring letters as one edit. DidYouMean
 * keeps the nearest candidate and offers it only when that distance is small for the word's
 * length. CommandNames and FieldNames build the candidate lists from the schema.
 */
#include "tools/fxs/suggest.h"

#include <algorithm>
#include <cctype>

namespace fx::fxs {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance with adjacent swaps counted as one edit.
size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i letters of a and the first j letters of b. Row 0
  // and column 0 count pure insertions or deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of two neighbours costs one edit: "Tmepo" against "Tempo" comes out as 1, not 2.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string DidYouMean(std::string_view word, const std::vector<std::string_view>& candidates) {
  std::string_view best;
  size_t bestDistance = 0;
  for (std::string_view c : candidates) {
    const size_t d = Distance(word, c);
    // Only a strictly smaller distance replaces the best, so on a tie the earlier candidate wins.
    if (best.empty() || d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  // A third of the word may be wrong, at least one letter, at most three.
  const size_t allowed = std::clamp<size_t>(word.size() / 3, 1, 3);
  // For example, a word of 5 letters allows 5/3 = 1 edit, and one of 8 letters allows 2.
  if (best.empty() || bestDistance > allowed) return "";
  return " (did you mean '" + std::string(best) + "'?)";
}

std::vector<std::string_view> CommandNames() {
  std::vector<std::string_view> names;
  // Opcode 0 is skipped, and only assigned opcodes give a name.
  for (int opcode = 1; opcode < kOpcodeCount; ++opcode)
    if (const OpcodeDesc& op = Describe(static_cast<uint8_t>(opcode)); op.Assigned()) names.push_back(op.name);
  return names;
}

std::vector<std::string_view> FieldNames(const OpcodeDesc& op) {
  std::vector<std::string_view> names;
  for (const FieldDesc& f : op.fields) names.push_back(f.name);
  return names;
}

}  // namespace fx::fxs
