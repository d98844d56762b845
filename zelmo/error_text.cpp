/*
 * Builds the error texts shown for server answers the client cannot use. StartOf cuts a text at a
 * byte limit without splitting a UTF-8 sequence, and AnswerExcerpt adds the answer's full size
 * when it was cut. StatusError names the HTTP status, with its reason phrase when known, and
 * follows it with a one-line excerpt of the page without tags, at most 300 bytes long.
 */
#include "zelmo/error_text.h"

#include <utility>

namespace ravlen {
namespace {

constexpr std::size_t kPageExcerpt = 300;

const char* ReasonPhrase(long status) {
  static const std::pair<long, const char*> phrases[] = {
      {301, "Moved Permanently"},   {302, "Found"},
      {307, "Temporary Redirect"},  {308, "Permanent Redirect"},
      {400, "Bad Request"},         {401, "Unauthorized"},
      {403, "Forbidden"},           {404, "Not Found"},
      {405, "Method Not Allowed"},  {408, "Request Timeout"},
      {413, "Payload Too Large"},   {414, "URI Too Long"},
      {429, "Too Many Requests"},   {500, "Internal Server Error"},
      {501, "Not Implemented"},     {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"},
  };
  for (const auto& [code, phrase] : phrases) {
    if (code == status)
      return phrase;
  }
  return nullptr;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The page's text on one line: tags left out when it is markup, every run of white space (and
// of other control characters) one blank.
std::string PageText(std::string_view page) {
  std::size_t first = 0;
  while (first < page.size() && IsSpace(page[first]))
    ++first;
  const bool markup = first < page.size() && page[first] == '<';
  std::string text;
  bool inTag = false;
  bool blank = false;
  for (std::size_t i = first; i < page.size(); ++i) {
    const char c = page[i];
    // In markup everything from '<' through '>' is skipped and counts as a blank, so "<p>Hi</p>
    // there" becomes "Hi there"; inTag stays true until the '>' itself is consumed.
    if (markup && (inTag || c == '<')) {
      inTag = c != '>';
      blank = true;
      continue;
    }
    if (IsSpace(c) || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      blank = true;
      continue;
    }
    // A blank is written only between kept characters, so leading and trailing runs leave no
    // space.
    if (blank && !text.empty())
      text += ' ';
    blank = false;
    text += c;
  }
  return text;
}

}  // namespace

std::string_view StartOf(std::string_view text, std::size_t limit, bool& cut) {
  cut = text.size() > limit;
  if (!cut)
    return text;
  std::size_t end = limit;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a sequence begins:
  // with limit 5 and a two-byte character at bytes 4-5, end becomes 4. Reading text[limit] is
  // within bounds because cut means the size exceeds limit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

std::string AnswerExcerpt(std::string_view text, std::size_t totalBytes, bool cutBefore) {
  bool cut = false;
  std::string excerpt(StartOf(text, kLongestAnswerText, cut));
  if (cut || cutBefore)
    excerpt += "... (cut; the answer has " + std::to_string(totalBytes) + " bytes)";
  return excerpt;
}

std::string StatusError(long status, std::string_view page) {
  std::string error = "ERROR: The server answered with HTTP status " + std::to_string(status);
  if (const char* phrase = ReasonPhrase(status))
    error += std::string(" (") + phrase + ")";
  const std::string text = PageText(page);
  if (!text.empty()) {
    bool cut = false;
    error += ": ";
    error += StartOf(text, kPageExcerpt, cut);
    error += cut ? "..." : "";
  }
  return error;
}

}  // namespace ravlen
