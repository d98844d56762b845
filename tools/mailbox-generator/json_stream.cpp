/*
 * Implements the streaming JSON writer. hasElement_ is a stack with one flag per open container,
 * and every value passes through BeforeValue, which writes the separating comma and any pending
 * line break. A value straight after Key gets neither, because the colon already separates it.
 */
#include "json_stream.h"

#include <cstdio>
#include <stdexcept>

namespace ravlen::generator {

// The pending break survives a key, so Member breaks before its key and never between key and
// value.
void JsonStream::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasElement_.empty()) {
    if (hasElement_.back()) {
      out_ << ',';
    }
    hasElement_.back() = true;
  }
  if (breakLine_) {
    out_ << '\n';
    breakLine_ = false;
  }
}

void JsonStream::BeginObject() {
  BeforeValue();
  out_ << '{';
  hasElement_.push_back(false);
}

void JsonStream::EndObject() {
  // Throws std::logic_error when nothing is open or a key still waits for its value.
  if (hasElement_.empty() || afterKey_) {
    throw std::logic_error("JsonStream: unbalanced object");
  }
  hasElement_.pop_back();
  out_ << '}';
}

void JsonStream::BeginArray() {
  BeforeValue();
  out_ << '[';
  hasElement_.push_back(false);
}

void JsonStream::EndArray() {
  if (hasElement_.empty() || afterKey_) {
    throw std::logic_error("JsonStream: unbalanced array");
  }
  hasElement_.pop_back();
  out_ << ']';
}

void JsonStream::Key(std::string_view key) {
  if (afterKey_) {
    throw std::logic_error("JsonStream: key without value");
  }
  BeforeValue();
  WriteQuoted(key);
  out_ << ':';
  afterKey_ = true;
}

void JsonStream::String(std::string_view text) {
  BeforeValue();
  WriteQuoted(text);
}

void JsonStream::WriteQuoted(std::string_view text) {
  out_ << '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out_ << "\\\"";
        break;
      case '\\':
        out_ << "\\\\";
        break;
      case '\n':
        out_ << "\\n";
        break;
      case '\r':
        out_ << "\\r";
        break;
      case '\t':
        out_ << "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out_ << escaped;
        } else {
          out_ << c;
        }
    }
  }
  out_ << '"';
}

void JsonStream::Int(std::int64_t value) {
  BeforeValue();
  out_ << value;
}

void JsonStream::Bool(bool value) {
  BeforeValue();
  out_ << (value ? "true" : "false");
}

void JsonStream::Date(std::string_view text) {
  BeginObject();
  Member("$date", text);
  EndObject();
}

}  // namespace ravlen::generator
