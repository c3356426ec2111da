/*
 * Reads each shader's record straight from the project's bytes (name field, source, include-only
 * flag), checks //include directives against the shaders declared earlier, and compiles each
 * ordinary shader's assembled text through a caller's ShaderCompiler. Report maps the compiler's
 * "source:LINE:" messages about the assembled text back to FILE:LINE:COLUMN in the file that line
 * came from, using the pieces AssembleShaderSource records, and shows each distinct message once.
 * reported_ limits each shader to one report, whether its failure comes from CompileAll or from
 * the engine through OnCompileFailed. The counters add up to Problems().
 */
#include "tools/shader_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "gpu/shaders.h"
#include "program/validate.h"
#include "tools/translate_child.h"

namespace fx::tools {
namespace {

using platform::gfx::ShaderStage;

// Offset from the start of a shader's record to its include-only flag byte; IncludeOnly treats the
// value 1 as a library.
constexpr int kIncludeOnlyOffset = 33;

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
// ColumnOf counts '_' as part of a word, so a quoted 'x' is not matched inside "my_x".
bool IsWordChar(char c) { return IsNameChar(c) || c == '_'; }

// Line `number` (from 1) of a text, without its line end.
std::string_view LineOf(std::string_view text, size_t number) {
  size_t start = 0;
  for (size_t n = 1; n < number; ++n) {
    const size_t end = text.find('\n', start);
    // A text with fewer lines than `number` gives an empty line.
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  // On the last line find gives npos, and substr clamps the length to the end of the text.
  std::string_view line = text.substr(start, text.find('\n', start) - start);
  // Drops the '\r' of CRLF line ends.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The compiler names no column: the column of the word its message quotes
// ('name' : what is wrong) where that word stands on the line, else the line's
// first character that is not blank.
size_t ColumnOf(std::string_view line, std::string_view message) {
  // "'x' : Expected" quotes what is missing: it does not stand where the fault is.
  const bool missing = message.ends_with(": Expected");
  const size_t open = missing ? std::string_view::npos : message.find('\'');
  const size_t close = open == std::string_view::npos ? open : message.find('\'', open + 1);
  // With no closing quote, or for an "Expected" message, there is no word and the column falls
  // back to the first non-blank character.
  std::string_view word = close == std::string_view::npos ? std::string_view{} : message.substr(open + 1, close - open - 1);
  while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
  if (!word.empty()) {
    // Takes the first occurrence that stands as a whole word. Example: word "foo" on "  x = foo +
    // 1;" is found at index 6, so the column is 7.
    for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
      const bool starts = at == 0 || !IsWordChar(line[at - 1]);
      const bool ends = at + word.size() >= line.size() || !IsWordChar(line[at + word.size()]);
      if (starts && ends) return at + 1;
    }
  }
  const size_t text = line.find_first_not_of(" \t");
  // A blank line gives column 1.
  return text == std::string_view::npos ? 1 : text + 1;
}

// The HLSL parser's "source(LINE): error at column COLUMN, ..." (told besides
// its messages at that line, which have no column): the line and the column.
bool ParseFailureAt(std::string_view line, size_t& number, size_t& column) {
  constexpr std::string_view kHead = "source: source(";
  if (!line.starts_with(kHead)) return false;
  const size_t close = line.find("): error at column ", kHead.size());
  if (close == std::string_view::npos) return false;
  number = std::strtoul(std::string(line.substr(kHead.size(), close - kHead.size())).c_str(), nullptr, 10);
  column = std::strtoul(std::string(line.substr(close + 19)).c_str(), nullptr, 10);
  // A line or column that does not parse to a positive number makes the line count as not a parse
  // failure.
  return number > 0 && column > 0;
}

// "source:LINE: ...": the line of the assembled text, 0 for none.
// The first line of text (without its newline), taken off the front of text.
std::string_view TakeLine(std::string_view& text) {
  const size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  // With no newline left, the rest of the text is the line and text becomes empty.
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  return line;
}

// Returns the digits between the first colon and a second colon that follows them directly, else
// 0. Example: "source:12: 'x' : ..." gives 12, with *after at index 9, the second colon. "source:
// error: ..." gives 0.
size_t LineNumberOf(std::string_view line, size_t* after = nullptr) {
  size_t number = 0, digits = line.find(':');
  digits = digits == std::string_view::npos ? line.size() : digits + 1;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
    number = number * 10 + static_cast<size_t>(line[digits++] - '0');
  if (after) *after = digits;
  return digits < line.size() && line[digits] == ':' ? number : 0;
}

const char* StageName(ShaderStage stage) {
  return stage == ShaderStage::Vertex ? "vertex stage VS" : "pixel stage PS";
}

}  // namespace

// One reported flag per shader of the summary.
ShaderReport::ShaderReport(const ProjectFile& project, MessageSink sink)
    : project_(project), sink_(std::move(sink)), reported_(project.summary.shaders.size(), false) {}

const char* ShaderReport::NameField(int shader) const {
  // The name field starts one byte past the record's offset; ShaderSourceOf finds the source from
  // it.
  return reinterpret_cast<const char*>(project_.bytes.data() + project_.summary.shaders[shader].offset + 1);
}

std::string_view ShaderReport::Source(int shader) const {
  const char* source = ShaderSourceOf(NameField(shader));
  const void* end = std::memchr(source, 0, kShaderTextBytes);
  // The source ends at its first NUL, or after kShaderTextBytes when none is found.
  return {source, end ? static_cast<size_t>(static_cast<const char*>(end) - source) : kShaderTextBytes};
}

bool ShaderReport::IncludeOnly(int shader) const {
  return project_.bytes[project_.summary.shaders[shader].offset + kIncludeOnlyOffset] == 1;
}

std::string ShaderReport::Where(int shader) const {
  const std::string& file = project_.shaders[shader].file;
  return file.empty() ? project_.summary.shaders[shader].name : file;
}

std::string ShaderReport::DeclaredAt(int shader) const {
  const ShaderOrigin& origin = project_.shaders[shader];
  // A shader with no text position is named by the project path and its ordinal.
  if (origin.line <= 0) return project_.path + ": shader " + std::to_string(shader);
  return project_.path + ":" + std::to_string(origin.line) + ":" + std::to_string(origin.column);
}

// upTo is inclusive, so a shader's own name counts as declared; the first match wins.
int ShaderReport::FindDeclared(std::string_view name, int upTo) const {
  for (int i = 0; i <= upTo && i < static_cast<int>(project_.summary.shaders.size()); ++i)
    if (project_.summary.shaders[i].name == name) return i;
  return -1;
}

int ShaderReport::CheckIncludes() {
  const int count = static_cast<int>(project_.summary.shaders.size());
  int found = 0;
  for (int i = 0; i < count; ++i) {
    const std::string_view source = Source(i);
    IncludeDirective include;
    for (size_t end = 0; NextInclude(source, end, include);) {
      const size_t directive = include.at;
      const std::string_view name = include.name;
      if (FindDeclared(name, i) >= 0) continue;
      // With no newline before the directive, rfind gives npos and the line starts at 0.
      const size_t lineStart = source.rfind('\n', directive) + 1;  // npos + 1 is 0
      const size_t line = static_cast<size_t>(std::count(source.begin(), source.begin() + directive, '\n')) + 1;
      std::string why = name.empty() ? "//include names no shader"
                                     : "//include " + std::string(name) + ": no shader of that name is declared";
      // The first search already failed up to i, so any match found here is declared after shader
      // i.
      if (const int later = FindDeclared(name, count - 1); later >= 0)
        why += " before this one (shader " + std::to_string(later) + " \"" + std::string(name) +
               "\" comes later; a shader includes only those declared before it)";
      else if (!name.empty())
        why += " in the project";
      // end points just past the name, so a '_' there shows that the name was cut short.
      if (end < source.size() && source[end] == '_')
        why += " (a name ends at the first character that is not a letter or a digit, here '_')";
      Emit(sink_, MessageKind::Error,
           Where(i) + ":" + std::to_string(line) + ":" + std::to_string(directive - lineStart + 1) + ": error: " + why);
      ++found;
    }
  }
  badIncludes_ += found;
  return found;
}

void ShaderReport::Report(int shader, std::span<const ShaderFailure> failures) {
  // Once per shader, whichever path reports first; later failures of that shader are dropped.
  if (reported_[shader]) return;
  reported_[shader] = true;
  ++failedShaders_;
  std::vector<const char*> names;
  // Every shader up to and including this one, as the assembly sees them; pieces records where
  // each included source begins in the assembled text.
  for (int i = 0; i <= shader; ++i) names.push_back(NameField(i));
  std::vector<ShaderPiece> pieces;
  AssembleShaderSource(names, ShaderSourceOf(NameField(shader)), &pieces);

  std::string stages;
  bool translated = true;
  for (const ShaderFailure& f : failures) {
    stages += std::string(stages.empty() ? "" : ", ") + StageName(f.stage);
    // "does not build on OpenGL" only when every failing stage translated; a single translation
    // failure makes it "does not compile".
    translated = translated && f.translated;
  }
  Emit(sink_, MessageKind::Context,
       (project_.shaders[shader].file.empty() ? project_.path : Where(shader)) + ": shader " + std::to_string(shader) +
           " \"" + project_.summary.shaders[shader].name + "\" " +
           (translated ? "does not build on OpenGL" : "does not compile") + " (" + stages + "):");
  // The parser's column, by line of the assembled text, and the lines that have
  // messages of their own.
  std::map<size_t, size_t> parseColumns;
  std::set<size_t> messageLines;
  // A first pass over all messages, so that the second can drop a parse failure whose line has
  // messages of its own and give those messages its column.
  for (const ShaderFailure& f : failures) {
    std::string_view messages = f.messages;
    while (!messages.empty()) {
      const std::string_view line = TakeLine(messages);
      size_t number = 0, column = 0;
      if (ParseFailureAt(line, number, column)) parseColumns[number] = column;
      else if (const size_t n = LineNumberOf(line); n > 0) messageLines.insert(n);
    }
  }
  // A place in the assembled text as FILE:LINE:COLUMN of the author's file.
  const auto at = [&](size_t number, size_t column, std::string_view message) {
    const ShaderPiece* piece = nullptr;
    for (const ShaderPiece& p : pieces)
      if (p.firstLine <= number) piece = &p;
    const int from = piece == nullptr || piece->name.empty() ? shader : FindDeclared(piece->name, shader);
    const size_t local = piece == nullptr ? number : number - piece->firstLine + 1;
    // A piece whose name matches no shader declared up to this one is read as this shader's own
    // source.
    const int owner = from < 0 ? shader : from;
    if (column == 0) column = ColumnOf(LineOf(Source(owner), local), message);
    return Where(owner) + ":" + std::to_string(local) + ":" + std::to_string(column) + ": ";
  };
  // Both stages compile the same text: a message they share is shown once.
  std::vector<std::string> shown;
  for (const ShaderFailure& f : failures) {
    std::string_view messages = f.messages;
    while (!messages.empty()) {
      const std::string_view line = TakeLine(messages);
      if (line.empty()) continue;
      // "source:LINE: message" points at a line of the assembled text.
      size_t digits = 0;
      const size_t number = LineNumberOf(line, &digits);
      std::string text;
      size_t failedLine = 0, failedColumn = 0;
      if (ParseFailureAt(line, failedLine, failedColumn)) {
        // Its column went to the messages at its line; alone, it is the message.
        if (messageLines.count(failedLine) > 0) continue;
        text = at(failedLine, failedColumn, {}) + "error: the HLSL does not parse here";
      } else if (line.find("Entry point not found") != std::string_view::npos) {
        text = Where(shader) + ":1:1: error: no entry point " +
               (f.stage == ShaderStage::Vertex ? "VS for the vertex stage" : "PS for the pixel stage") +
               " (a shader defines VS and PS; a library only for //include is declared with includeOnly=1)";
      } else if (number == 0) {
        // No line: the message belongs to the shader as a whole.
        const size_t colon = line.find(": ");
        // A prefix made only of digits and colons is dropped. Example: "12: text" (which
        // LineNumberOf gives 0) becomes "text".
        const bool located = colon != std::string_view::npos && line.substr(0, colon).find_first_not_of("0123456789:") ==
                                                                     std::string_view::npos;
        std::string_view what = located ? line.substr(colon + 2) : line;
        // Turns CrashMessages' "source: error: ..." into "error: ...".
        if (what.rfind("source: ", 0) == 0) what.remove_prefix(8);
        // The compiler's crash is no fault it found in the HLSL: told at the ShaderDef.
        const bool crash = what.find(kCompilerCrashed) != std::string_view::npos;
        text = (crash ? DeclaredAt(shader) : Where(shader)) + ": " + std::string(what);
        if (crash) text += " (shader " + std::to_string(shader) + " \"" + project_.summary.shaders[shader].name + "\")";
      } else {
        // digits is the second colon, so the message is what follows it, without leading blanks.
        std::string message(line.substr(digits + 1));
        message.erase(0, message.find_first_not_of(' '));
        // The pixel stage's messages name its entry point "@PS".
        if (const size_t entry = message.rfind(": @"); entry != std::string::npos) message.erase(entry + 2, 1);
        const auto parsed = parseColumns.find(number);
        text = at(number, parsed == parseColumns.end() ? 0 : parsed->second, message) + message;
      }
      // A linear search; the same text from the other stage is skipped.
      if (std::find(shown.begin(), shown.end(), text) != shown.end()) continue;
      Emit(sink_, MessageKind::Error, text);
      shown.push_back(std::move(text));
    }
  }
  // Covers failures whose messages have no non-empty line.
  if (shown.empty()) Emit(sink_, MessageKind::Error, Where(shader) + ": the compiler gives no message");
}

void ShaderReport::CompileAll(const ShaderCompiler& compile, std::span<const std::string> texts) {
  std::vector<const char*> names;
  for (int i = 0; i < static_cast<int>(project_.summary.shaders.size()); ++i) {
    // Libraries stay in names so that later shaders can include them, although they are not
    // compiled themselves.
    names.push_back(NameField(i));
    if (IncludeOnly(i)) continue;
    const size_t at = static_cast<size_t>(i);
    const std::vector<ShaderFailure> failures =
        compile(at < texts.size() ? texts[at] : AssembleShaderSource(names, ShaderSourceOf(NameField(i))));
    if (!failures.empty()) Report(i, failures);
  }
}

std::vector<std::string> ShaderReport::AssembledTexts(Libraries libraries) const {
  std::vector<std::string> texts;
  std::vector<const char*> names;
  for (int i = 0; i < static_cast<int>(project_.summary.shaders.size()); ++i) {
    names.push_back(NameField(i));
    // With Libraries::Without, result index i is no longer shader i once a library comes before
    // it.
    if (libraries == Libraries::Too || !IncludeOnly(i))
      texts.push_back(AssembleShaderSource(names, ShaderSourceOf(NameField(i))));
  }
  return texts;
}

void ShaderReport::AddProblem(const std::string& line) {
  Emit(sink_, MessageKind::Error, line);
  // Counted with the failed shaders, so Problems() includes it.
  ++failedShaders_;
}

void ShaderReport::OnCompileFailed(void* self, const Program&, int slot, const char*, ShaderStage stage,
                                   std::string_view messages) {
  ShaderReport& report = *static_cast<ShaderReport*>(self);
  // The slot is the shader's ordinal; include-only shaders are libraries whose
  // own compile is expected to fail.
  if (slot < 0 || slot >= static_cast<int>(report.reported_.size()) || report.reported_[slot] ||
      report.IncludeOnly(slot))
    return;
  // translated stays false, so the header says "does not compile".
  const ShaderFailure failure{stage, std::string(messages)};
  report.Report(slot, std::span<const ShaderFailure>(&failure, 1));
}

}  // namespace fx::tools
