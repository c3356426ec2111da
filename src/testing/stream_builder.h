// Builds project streams from commands with named fields, through the command
// schema: StreamBuilder().Add("Call", {{"block", 3}, {"depthCamera", 1}}).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fx {

// A field's value: a number, a list of numbers for array fields, or text for
// name and source fields.
struct FieldValue {
  FieldValue(int v) : numbers{static_cast<double>(v)} {}
  FieldValue(int64_t v) : numbers{static_cast<double>(v)} {}
  FieldValue(double v) : numbers{v} {}
  FieldValue(const char* v) : text(v), isText(true) {}
  FieldValue(std::string v) : text(std::move(v)), isText(true) {}
  FieldValue(std::initializer_list<double> v) : numbers(v) {}

  std::vector<double> numbers;
  std::string text;
  bool isText = false;
};

using FieldList = std::initializer_list<std::pair<std::string_view, FieldValue>>;

class StreamBuilder {
 public:
  // Appends one command; unknown names, unknown fields and values that do not
  // fit their field throw std::invalid_argument.
  StreamBuilder& Add(std::string_view command, FieldList fields = {});
  // Appends raw bytes (for malformed streams in tests).
  StreamBuilder& Raw(std::vector<uint8_t> bytes);

  // Offset of the most recently added command.
  int64_t LastOffset() const { return last_; }
  int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
  // The stream followed by its end marker.
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> bytes_;
  int64_t last_ = 0;
};

// Sets one field of the command at cmd; throws std::invalid_argument as Add does.
void SetField(uint8_t* cmd, std::string_view field, const FieldValue& value);

}  // namespace fx
