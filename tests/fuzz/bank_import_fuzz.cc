// The bank tool's import over any JSON, and over entries written in each of the file's encodings
// (HTML entities, URL, base64). Any file: it is refused only when it is no JSON with a
// "results" array or nests too deeply; every entry of "results" is added or skipped, in order;
// each added record fits its fields and its kind as the game checks it, no question is added
// twice, and the same seed gives the same records. An entry encoded correctly is never refused
// as undecodable, is refused as not storable exactly when a field has a character code page 437
// cannot store, and is added with its own question and right answer; the same entry again is in
// the bank already.
// Input: the first byte picks the form: 0 the rest is the file; 1 HTML, 2 URL, 3 base64, with
// the second byte's bit 0 the type (multiple or boolean) and the rest the fields (category,
// question, right answer, three wrong answers) split at "##".
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game/store/question_entry.h"
#include "platform/text/cp437.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/bank_import.h"
#include "tools/cp437_text.h"

namespace {

enum class Form { kFile, kHtml, kUrl, kBase64 };

constexpr std::string_view kFieldNames[] = {"category", "question", "correct_answer"};
constexpr int kWrongAnswers = 3;

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool HoldsControl(std::string_view text) {
  for (char c : text) {
    if (IsControl(c)) return true;
  }
  return false;
}

bool SameRecord(const QuestionRecord& a, const QuestionRecord& b) {
  return a.Category == b.Category && a.Question == b.Question && a.Clues == b.Clues &&
         a.Answer == b.Answer;
}

bool SameRecords(const std::vector<QuestionRecord>& a, const std::vector<QuestionRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameRecord(a[i], b[i])) return false;
  }
  return true;
}

void CheckRecords(const std::vector<QuestionRecord>& records, QuestionKind kind) {
  std::set<std::string> questions;
  for (const QuestionRecord& record : records) {
    const std::string_view question = record.Question.view();
    fuzz_support::Check(
        record.Category.size() <= 20 && question.size() <= 70 && record.Clues.size() <= 70,
        "an added record's fields fit");
    fuzz_support::Check(QuestionFault(kind, record) == nullptr, "an added record fits its kind");
    fuzz_support::Check(question.front() != ' ' && question.back() != ' ',
                        "no blank around the question");
    fuzz_support::Check(!HoldsControl(record.Category.view()) && !HoldsControl(question) &&
                            !HoldsControl(record.Clues.view()) &&
                            !HoldsControl(record.Answer.view()),
                        "no control code stored");
    fuzz_support::Check(questions.insert(std::string(question)).second, "no question added twice");
  }
}

// Follows the nesting of arrays and objects, and stops where it goes deeper than an import takes.
struct DepthWatch : nlohmann::json_sax<nlohmann::json> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return Enter(); }
  bool end_object() override { return Leave(); }
  bool start_array(std::size_t) override { return Enter(); }
  bool end_array() override { return Leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  bool Enter() {
    too_deep = ++depth > kMaxImportDepth;
    return !too_deep;
  }
  bool Leave() {
    --depth;
    return true;
  }
  int depth = 0;
  bool too_deep = false;
};

// The properties of any import; the number of entries of "results", or -1 when it is not one.
int CheckImport(std::string_view json, std::uint32_t seed, ImportResult& result) {
  std::string error;
  const bool imported = ImportTrivia(json, TriviaBanks{}, seed, result, error);
  // The document is read whole only when its nesting is within the limit: an unclosed "[" a
  // byte must not cost this check the memory the import is kept from using.
  DepthWatch watch;
  nlohmann::json::sax_parse(json, &watch, nlohmann::json::input_format_t::json, false);
  bool has_results = false;
  nlohmann::json document;
  if (!watch.too_deep) {
    document = nlohmann::json::parse(json, nullptr, false);
    has_results = !document.is_discarded() && document.is_object() &&
                  document.contains("results") && document["results"].is_array();
  }
  fuzz_support::Check(imported == has_results,
                      "imported exactly when there is a \"results\" array, not nested too deeply");
  if (!imported) {
    fuzz_support::Check(!error.empty() && result.added.multiple_choice.empty() &&
                            result.added.true_false.empty() && result.skipped.empty(),
                        "a refused file gives its error and nothing else");
    return -1;
  }
  const int entries = static_cast<int>(document["results"].size());
  const std::size_t added = result.added.multiple_choice.size() + result.added.true_false.size();
  fuzz_support::Check(added + result.skipped.size() == static_cast<std::size_t>(entries),
                      "every entry added or skipped");
  int by_reason = 0;
  for (int count : result.skipped_by_reason) by_reason += count;
  fuzz_support::Check(by_reason == static_cast<int>(result.skipped.size()),
                      "the skips counted by reason");
  for (std::size_t i = 0; i < result.skipped.size(); ++i) {
    fuzz_support::Check(result.skipped[i].entry >= 1 && result.skipped[i].entry <= entries &&
                            (i == 0 || result.skipped[i - 1].entry < result.skipped[i].entry),
                        "skips in the file's order");
  }
  CheckRecords(result.added.multiple_choice, QuestionKind::kMultipleChoice);
  CheckRecords(result.added.true_false, QuestionKind::kTrueFalse);

  ImportResult again;
  fuzz_support::Check(ImportTrivia(json, TriviaBanks{}, seed, again, error) &&
                          SameRecords(again.added.multiple_choice, result.added.multiple_choice) &&
                          SameRecords(again.added.true_false, result.added.true_false),
                      "the same seed gives the same records");
  return entries;
}

// ---- Encoding the fields ----------------------------------------------------------------------

// A JSON string of UTF-8 text.
std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// HTML mode carries Unicode text: each input byte stands for the character U+0000-U+00FF.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string utf8;
  for (char c : bytes) {
    char encoded[4];
    utf8.append(encoded, static_cast<std::size_t>(
                             platform::EncodeUtf8(static_cast<unsigned char>(c), encoded)));
  }
  return utf8;
}

// "&" and "%" as entities, and the characters above 127 in turn as they are, decimal and
// hexadecimal entities.
std::string HtmlEncoded(std::string_view bytes) {
  std::string out;
  int turn = 0;
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    const char* entity_form = nullptr;
    if (code == '&') {
      out += "&amp;";
      continue;
    }
    if (code == '%') entity_form = "&#%u;";
    if (code >= 0x80) {
      turn = (turn + 1) % 3;
      entity_form = turn == 0 ? nullptr : turn == 1 ? "&#%u;" : "&#x%X;";
    }
    if (entity_form == nullptr) {
      out += c;
      continue;
    }
    char entity[12];
    std::snprintf(entity, sizeof entity, entity_form, static_cast<unsigned>(code));
    out += entity;
  }
  return out;
}

// Letters and digits as they are (the first byte escaped all the same, so that a question shows
// the encoding), a blank as "+", every other byte as "%XX".
std::string UrlEncoded(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto code = static_cast<unsigned char>(bytes[i]);
    const bool plain = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                       (code >= '0' && code <= '9');
    if (plain && i > 0) {
      out += bytes[i];
    } else if (code == ' ' && i > 0) {
      out += '+';
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, i % 2 ? "%%%02x" : "%%%02X",
                    static_cast<unsigned>(code));
      out += escape;
    }
  }
  return out;
}

std::string Base64Encoded(std::string_view bytes) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t bits = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(bits >> 18) & 63];
    out += kDigits[(bits >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(bits >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[bits & 63] : '=';
  }
  return out;
}

std::string Encoded(Form form, std::string_view bytes) {
  switch (form) {
    case Form::kHtml:
      return HtmlEncoded(bytes);
    case Form::kUrl:
      return UrlEncoded(bytes);
    case Form::kBase64:
      return Base64Encoded(bytes);
    case Form::kFile:
      break;
  }
  return std::string(bytes);
}

// What a field's text is once decoded: UTF-8.
std::string Decoded(Form form, std::string_view bytes) {
  return form == Form::kHtml ? Latin1ToUtf8(bytes) : std::string(bytes);
}

// The field as the import stores it (code page 437 without blanks around it); false when it
// cannot be stored.
bool Stored(std::string_view utf8, std::string& cp437) {
  TextFault fault;
  if (!Utf8ToCp437(utf8, cp437, fault)) return false;
  const std::size_t first = cp437.find_first_not_of(' ');
  cp437 = first == std::string::npos ? ""
                                     : cp437.substr(first, cp437.find_last_not_of(' ') - first + 1);
  return true;
}

struct Entry {
  bool multiple = true;
  std::string fields[3];  // category, question, right answer: the bytes before encoding
  std::string wrong[kWrongAnswers];
};

std::string EntryJson(Form form, const Entry& entry) {
  // HTML text is the decoded text with entities put in; the others encode the bytes themselves.
  auto text = [form](const std::string& bytes) {
    return JsonString(form == Form::kHtml ? Latin1ToUtf8(HtmlEncoded(bytes))
                                          : Encoded(form, bytes));
  };
  const char* type = entry.multiple ? "multiple" : "boolean";
  std::string json = "{\"type\":" + JsonString(form == Form::kBase64 ? Base64Encoded(type) : type);
  for (int f = 0; f < 3; ++f)
    json += ",\"" + std::string(kFieldNames[f]) + "\":" + text(entry.fields[f]);
  json += ",\"incorrect_answers\":[";
  for (int w = 0; w < kWrongAnswers; ++w) json += (w ? "," : "") + text(entry.wrong[w]);
  return json + "]}";
}

void CheckEncodedEntry(Form form, const Entry& entry, std::uint32_t seed) {
  const std::string one = EntryJson(form, entry);
  ImportResult result;
  const int entries = CheckImport("{\"results\":[" + one + "," + one + "]}", seed, result);
  fuzz_support::Check(entries == 2, "the encoded file is read");

  for (const SkippedEntry& skip : result.skipped) {
    fuzz_support::Check(
        skip.reason != SkipReason::kNotDecodable && skip.reason != SkipReason::kUnknownEntity,
        "a correct encoding is decoded");
  }
  // The category, question and right answer are stored before anything else is checked; the
  // wrong answers of a multiple-choice entry later.
  // Without a question the file shows no URL escapes: its texts are read as they stand.
  auto decoded = [&](const std::string& bytes) {
    return form == Form::kUrl && entry.fields[1].empty() ? UrlEncoded(bytes) : Decoded(form, bytes);
  };
  std::string stored[3];
  bool storable = true;
  for (int f = 0; f < 3; ++f) storable = Stored(decoded(entry.fields[f]), stored[f]) && storable;
  bool wrong_storable = true;
  std::string wrong_stored;
  for (int w = 0; w < kWrongAnswers && entry.multiple; ++w) {
    wrong_storable = Stored(decoded(entry.wrong[w]), wrong_stored) && wrong_storable;
  }
  const bool first_skipped = !result.skipped.empty() && result.skipped[0].entry == 1;
  fuzz_support::Check(
      storable || (first_skipped && result.skipped[0].reason == SkipReason::kNotStorable),
      "a character code page 437 lacks is refused");
  fuzz_support::Check(!first_skipped || result.skipped[0].reason != SkipReason::kNotStorable ||
                          !storable || !wrong_storable,
                      "refused as not storable only for such a character");
  if (first_skipped) return;

  // Added once, as written; the second copy is in the bank already.
  fuzz_support::Check(
      result.skipped.size() == 1 && result.skipped[0].reason == SkipReason::kInBankAlready,
      "the same entry again is in the bank already");
  const std::vector<QuestionRecord>& added =
      entry.multiple ? result.added.multiple_choice : result.added.true_false;
  fuzz_support::Check(added.size() == 1, "the entry added to its kind's bank");
  const QuestionRecord& record = added[0];
  fuzz_support::Check(record.Question == stored[1], "the question as written");
  const std::string_view category =
      stored[0].size() <= 20 ? std::string_view(stored[0])
                             : std::string_view(stored[0]).substr(stored[0].rfind(": ") + 2);
  fuzz_support::Check(record.Category == category, "the category as written, or its name");
  if (entry.multiple) {
    const std::string label = std::string(record.Answer.view()) + ") ";
    const std::size_t at = record.Clues.view().find(label);
    fuzz_support::Check(
        at != std::string_view::npos &&
            record.Clues.view().substr(at + label.size()).substr(0, stored[2].size()) == stored[2],
        "the answer's letter names the right answer");
  } else {
    fuzz_support::Check(record.Answer == (stored[2][0] == 'T' || stored[2][0] == 't' ? "T" : "F"),
                        "the answer as written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputParts input(data, size);
  const auto form = static_cast<Form>(input.TakeByte() % 4);
  if (form == Form::kFile) {
    ImportResult result;
    CheckImport(input.rest(), 1, result);
    return 0;
  }
  const std::uint8_t flags = input.TakeByte();
  Entry entry;
  entry.multiple = (flags & 1) == 0;
  for (std::string& field : entry.fields) field = input.Next("##");
  for (std::string& wrong : entry.wrong) wrong = input.Next("##");
  CheckEncodedEntry(form, entry, flags);
  return 0;
}
