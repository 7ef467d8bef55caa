/*
 * Turns a JSON file of trivia entries into question records for two banks, multiple choice and
 * true/false. ImportTrivia checks the file as a whole, guesses one text encoding for all of it and
 * passes each entry to a single EntryMaker. That decodes the fields, converts them to code page
 * 437, applies the length limits and composes the clue line. An entry that fails is listed with
 * its number and reason while the import goes on; a fault of the file itself ends it with an
 * error.
 */
#include "tools/bank_import.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <random>
#include <set>
#include <utility>

#include "platform/text/base64.h"
#include "platform/text/cp437.h"
#include "platform/text/upper_case.h"
#include "tools/cp437_text.h"

namespace {

using Json = nlohmann::json;

// Indexed by the value of SkipReason, so the texts have to stand in the order of that enum; a new
// reason needs its text at the same place.
constexpr const char* kReasonTexts[kSkipReasons] = {
    "not an entry of the format (a field missing or not text)",
    "a type other than multiple or boolean",
    "a multiple-choice entry without exactly three wrong answers",
    "a boolean entry whose answer is not True or False",
    "text that is not valid URL or base64 encoding",
    "an HTML entity that is not known",
    "a character that code page 437 cannot store",
    "an empty question or answer",
    "the category is longer than 20 characters",
    "the question is longer than 70 characters",
    "the four choices do not fit the 70-character clue line",
    "the question is in the bank already",
};

// How the text fields of a file are escaped; EncodingOf picks one value, which then holds for each
// entry of the file.
enum class Encoding { kHtml, kUrl, kBase64 };

// ---- HTML entities ----------------------------------------------------------------------------

struct Entity {
  // Without the ampersand and the semicolon; case matters, as "dagger" and "Dagger" are two
  // characters.
  std::string_view name;
  char32_t code_point;
};

// U+00A0 to U+00FF in order.
constexpr std::string_view kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// U+0391 to U+03A9 as capitals, U+03B1 to U+03C9 as small letters ("" where there is none).
constexpr std::string_view kGreekNames[25] = {
    "alpha", "beta", "gamma", "delta", "epsilon", "zeta",  "eta",   "theta", "iota",
    "kappa", "lambda", "mu",  "nu",    "xi",      "omicron", "pi",  "rho",   "",
    "sigma", "tau",  "upsilon", "phi", "chi",     "psi",   "omega",
};

// Names outside the two ordered tables, each with its own code point. "sigmaf" is U+03C2, the
// place left empty in the Greek table.
constexpr Entity kOtherEntities[] = {
    {"quot", 0x22},     {"amp", 0x26},      {"apos", 0x27},     {"lt", 0x3C},       {"gt", 0x3E},
    {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"sigmaf", 0x3C2},  {"ensp", 0x2002},
    {"emsp", 0x2003},   {"thinsp", 0x2009}, {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},
    {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},   {"hellip", 0x2026}, {"permil", 0x2030},
    {"prime", 0x2032},  {"Prime", 0x2033},  {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"euro", 0x20AC},
    {"trade", 0x2122},  {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},   {"darr", 0x2193},
    {"harr", 0x2194},   {"minus", 0x2212},  {"radic", 0x221A},  {"infin", 0x221E},  {"asymp", 0x2248},
    {"ne", 0x2260},     {"equiv", 0x2261},  {"le", 0x2264},     {"ge", 0x2265},
};

// Looks the name up in the three tables in turn. In the ordered ones the index gives the
// character: "eacute" is number 73, and 0xA0 + 73 is U+00E9. code_point is left alone when the
// name is not found.
bool NamedEntity(std::string_view name, char32_t& code_point) {
  for (std::size_t i = 0; i < 96; ++i) {
    if (kLatin1Names[i] == name) {
      code_point = 0xA0 + static_cast<char32_t>(i);
      return true;
    }
  }
  // Greek letters: "Omega" is the capital, "omega" the small letter.
  if (!name.empty()) {
    // Only the first letter is lowered for the search, so "Omega" finds index 24 and gives 0x391 +
    // 24 = U+03A9, while "OMEGA" finds nothing.
    const bool capital = name[0] >= 'A' && name[0] <= 'Z';
    std::string small(name);
    if (capital) small[0] = static_cast<char>(small[0] - 'A' + 'a');
    for (std::size_t i = 0; i < 25; ++i) {
      if (!kGreekNames[i].empty() && kGreekNames[i] == small) {
        code_point = (capital ? 0x391 : 0x3B1) + static_cast<char32_t>(i);
        return true;
      }
    }
  }
  for (const Entity& entity : kOtherEntities) {
    if (entity.name == name) {
      code_point = entity.code_point;
      return true;
    }
  }
  return false;
}

// Takes what follows the "#": decimal digits, or hexadecimal ones after an x, as "233" or "xE9"
// for the same character. code_point is set only on success.
bool NumericEntity(std::string_view digits, char32_t& code_point) {
  int base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // Eight digits of either base fit in 32 bits (at most FFFFFFFF), so the sum below cannot
  // overflow. Leading zeros count towards the eight.
  if (digits.empty() || digits.size() > 8) return false;
  std::uint32_t value = 0;
  for (char ch : digits) {
    int digit = -1;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    if (base == 16 && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    if (base == 16 && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    if (digit < 0) return false;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  // Beyond the last Unicode code point, or a surrogate, which has no UTF-8 form of its own.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  code_point = value;
  return true;
}

bool IsEntityChar(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '#';
}

// Replaces "&name;", "&#N;" and "&#xH;" by their characters in UTF-8. An ampersand that does not
// start such a form is kept as it is; a form with a name not known fails with that name.
bool DecodeHtml(std::string_view text, std::string& out, std::string& unknown) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    // Runs over at most 32 name characters. In "AT&T" the run reaches the end of the text without
    // a semicolon, so the ampersand is kept and the T is copied by the next round.
    std::size_t end = i + 1;
    while (end < text.size() && end - i <= 32 && IsEntityChar(text[end])) ++end;
    if (end == i + 1 || end >= text.size() || text[end] != ';') {
      out.push_back('&');
      continue;
    }
    const std::string_view name = text.substr(i + 1, end - i - 1);
    char32_t code_point = 0;
    const bool known = name[0] == '#' ? NumericEntity(name.substr(1), code_point) : NamedEntity(name, code_point);
    if (!known) {
      // Reported with its ampersand and semicolon, as it stands in the file.
      unknown = std::string(text.substr(i, end - i + 1));
      return false;
    }
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(platform::EncodeUtf8(code_point, bytes)));
    // Leaves i on the semicolon, which the loop then steps over. What was written is not scanned
    // again, so "&amp;quot;" gives "&quot;" and not a quotation mark.
    i = end;
  }
  return true;
}

// ---- URL and base64 -------------------------------------------------------------------------

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// "%XX" escapes and "+" for a blank (the older form of the encoding; the newer one escapes "+").
bool DecodeUrl(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%') {
      // Both hex digits must be there: "50%" fails, while "%41" passes with its last digit at i +
      // 2. The escapes give bytes, so "%C3%A9" becomes the two UTF-8 bytes of one letter.
      if (i + 2 >= text.size()) return false;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return true;
}

bool DecodeBase64(std::string_view text, std::string& out) {
  // Four characters carry at most three bytes, so 12 characters reserve 9. Padding makes the
  // result shorter, and the size the decoder reports cuts it to length.
  out.assign(text.size() / 4 * 3, '\0');
  std::size_t size = 0;
  if (!platform::DecodeBase64(text, {reinterpret_cast<std::uint8_t*>(out.data()), out.size()}, size)) return false;
  out.resize(size);
  return true;
}

// ---- One entry ------------------------------------------------------------------------------

const std::string* TextMember(const Json& entry, const char* name) {
  // Null for a member that is missing or not a string, so callers need one test for both. The
  // pointer leads into the JSON document and holds only while that lives.
  auto it = entry.find(name);
  if (it == entry.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// Guesses the encoding from the entries themselves. Base64 has to be tried first, by the raw type
// strings: its text has neither blanks nor percent signs and would otherwise pass for HTML.
Encoding EncodingOf(const Json& results) {
  bool any_escape = false;
  for (const Json& entry : results) {
    if (!entry.is_object()) continue;
    const std::string* type = TextMember(entry, "type");
    if (type != nullptr && (*type == "bXVsdGlwbGU=" || *type == "Ym9vbGVhbg==")) return Encoding::kBase64;
  }
  for (const Json& entry : results) {
    if (!entry.is_object()) continue;
    const std::string* question = TextMember(entry, "question");
    if (question == nullptr) continue;
    // A literal blank rules out URL encoding at once, so "What is 50% of 8?" is HTML despite its
    // percent sign. Only when no question has a blank does a percent sign anywhere decide for URL.
    if (question->find(' ') != std::string::npos) return Encoding::kHtml;
    any_escape = any_escape || question->find('%') != std::string::npos;
  }
  return any_escape ? Encoding::kUrl : Encoding::kHtml;
}

// Why an entry was left out; detail adds the particulars, such as the field or a length, and may
// be empty.
struct Skip {
  SkipReason reason;
  std::string detail;
};

// Makes records one entry at a time. It lives for a whole import because the random generator runs
// on from entry to entry: with one seed, the place of a right answer depends on the
// multiple-choice entries before it.
class EntryMaker {
 public:
  EntryMaker(Encoding encoding, std::uint32_t seed) : encoding_(encoding), random_(seed) {}

  // The record of one entry and its kind, or the reason to skip it.
  bool Make(const Json& entry, QuestionKind& kind, QuestionRecord& record, Skip& skip) {
    // Fail writes through this pointer, so it has to be set before the first check. It points to
    // the caller's object and is set anew by each call.
    skip_ = &skip;
    if (!entry.is_object()) return Fail(SkipReason::kNotAnEntry, "not an object");
    const std::string* type = TextMember(entry, "type");
    const std::string* question = TextMember(entry, "question");
    const std::string* correct = TextMember(entry, "correct_answer");
    const std::string* category = TextMember(entry, "category");
    auto wrong = entry.find("incorrect_answers");
    // The category is missing from this test on purpose of the rules below: without one, the
    // record is made with an empty Category.
    if (type == nullptr || question == nullptr || correct == nullptr || wrong == entry.end() || !wrong->is_array()) {
      return Fail(SkipReason::kNotAnEntry, "");
    }
    std::vector<std::string> wrong_texts;
    for (const Json& answer : *wrong) {
      if (!answer.is_string()) return Fail(SkipReason::kNotAnEntry, "a wrong answer that is not text");
      wrong_texts.push_back(answer.get<std::string>());
    }

    std::string type_text;
    // The type is decoded like the other fields but compared exactly, so "Multiple" counts as an
    // unknown type.
    if (!Decode(*type, "type", type_text)) return false;
    if (type_text == "multiple") {
      kind = QuestionKind::kMultipleChoice;
      // With the right answer these make the four choices a) to d). For a boolean entry the wrong
      // answers need only be text; their number is not looked at.
      if (wrong_texts.size() != 3) {
        return Fail(SkipReason::kNotFourChoices, std::to_string(wrong_texts.size()) + " wrong answers");
      }
    } else if (type_text == "boolean") {
      kind = QuestionKind::kTrueFalse;
    } else {
      return Fail(SkipReason::kUnknownType, "type \"" + type_text + "\"");
    }

    std::string category_text;
    std::string question_text;
    std::string correct_text;
    // Store comes before the limits because code page 437 has one byte a character: an accented
    // letter counts once below, though it takes two bytes in UTF-8.
    if (category != nullptr && !Store(*category, "category", category_text)) return false;
    if (!Store(*question, "question", question_text) || !Store(*correct, "right answer", correct_text)) return false;
    ShortenCategory(category_text);
    if (category_text.size() > 20) return Fail(SkipReason::kCategoryTooLong, Quoted(category_text));
    if (question_text.empty() || correct_text.empty()) return Fail(SkipReason::kEmptyText, "");
    if (question_text.size() > 70) {
      return Fail(SkipReason::kQuestionTooLong, std::to_string(question_text.size()) + " characters");
    }
    // Starts from an empty record so that nothing of an earlier use remains. The caller may use it
    // only when Make returns true, as the steps after this can still fail.
    record = QuestionRecord{};
    record.Category = category_text;
    record.Question = question_text;
    if (kind == QuestionKind::kTrueFalse) return MakeTrueFalse(correct_text, record);

    std::vector<std::string> choices;
    for (const std::string& text : wrong_texts) {
      std::string stored;
      if (!Store(text, "a wrong answer", stored)) return false;
      if (stored.empty()) return Fail(SkipReason::kEmptyText, "");
      choices.push_back(stored);
    }
    return MakeMultipleChoice(correct_text, choices, record);
  }

 private:
  // Returns false so that a check can record its reason and leave in one statement.
  bool Fail(SkipReason reason, std::string detail) {
    *skip_ = {reason, std::move(detail)};
    return false;
  }

  // Skip details are UTF-8, so stored text has to be converted back before it is quoted.
  static std::string Quoted(std::string_view cp437) { return "\"" + Cp437ToUtf8Text(cp437) + "\""; }

  // The field's text as the file's encoding gives it, in UTF-8.
  bool Decode(const std::string& text, const char* field, std::string& utf8) {
    std::string unknown;
    switch (encoding_) {
      case Encoding::kHtml:
        if (!DecodeHtml(text, utf8, unknown)) return Fail(SkipReason::kUnknownEntity, unknown + " in the " + field);
        return true;
      case Encoding::kUrl:
        if (!DecodeUrl(text, utf8)) return Fail(SkipReason::kNotDecodable, std::string("the ") + field);
        return true;
      case Encoding::kBase64:
        if (!DecodeBase64(text, utf8)) return Fail(SkipReason::kNotDecodable, std::string("the ") + field);
        return true;
    }
    return true;
  }

  // The field decoded, in code page 437, without blanks around it.
  bool Store(const std::string& text, const char* field, std::string& cp437) {
    std::string utf8;
    // Decoding comes before the trimming, so that blanks written as escapes go too: "+Paris+" in a
    // URL file is stored as "Paris".
    if (!Decode(text, field, utf8)) return false;
    TextFault fault;
    if (!Utf8ToCp437(utf8, cp437, fault)) {
      return Fail(SkipReason::kNotStorable, std::string("in the ") + field + ": " + DescribeTextFault(fault));
    }
    // For " Rome " first is 1 and the last non-blank is at 4, which keeps 4 characters. Empty text
    // and text of blanks alone both end up empty, and Make decides whether that is allowed.
    const std::size_t first = cp437.find_first_not_of(' ');
    if (first == std::string::npos) {
      cp437.clear();
    } else {
      cp437 = cp437.substr(first, cp437.find_last_not_of(' ') - first + 1);
    }
    return true;
  }

  // "Entertainment: Video Games" names its group first; the name alone is the category.
  static void ShortenCategory(std::string& category) {
    // A name that fits stays whole: "Science: Computers" has 18 characters. "Entertainment: Video
    // Games" has 26 and becomes "Video Games". What follows the last colon can still be over 20,
    // which Make checks next.
    if (category.size() <= 20) return;
    const std::size_t colon = category.rfind(": ");
    if (colon != std::string::npos) category = category.substr(colon + 2);
  }

  bool MakeTrueFalse(const std::string& correct, QuestionRecord& record) {
    std::string upper;
    // Any mix of capitals is accepted, as "True" or "true". The answer is stored as a capital
    // letter, unlike the small letters of multiple choice.
    for (char ch : correct) upper.push_back(static_cast<char>(platform::UpperChar(ch)));
    if (upper != "TRUE" && upper != "FALSE") return Fail(SkipReason::kNotTrueOrFalse, Quoted(correct));
    record.Clues = "T  or  F";
    record.Answer = upper == "TRUE" ? "T" : "F";
    return true;
  }

  bool MakeMultipleChoice(const std::string& correct, std::vector<std::string> choices, QuestionRecord& record) {
    // Three wrong answers leave four places to insert at, 0 to 3. Place 2 puts the right answer
    // third, and the record's Answer is then "c".
    const int place = std::uniform_int_distribution<int>(0, 3)(random_);
    choices.insert(choices.begin() + place, correct);
    // The wide gap is tried first, the narrow one only when the line is too long. The labels take
    // 12 characters and the gaps 6 or 3, so the four answers may have 52 characters together, or
    // 55 with single blanks. The order of the choices is the same in both tries.
    for (std::string_view gap : {"  ", " "}) {
      std::string clues;
      for (int i = 0; i < 4; ++i) {
        if (i > 0) clues += gap;
        clues += static_cast<char>('a' + i);
        clues += ") ";
        clues += choices[static_cast<std::size_t>(i)];
      }
      if (clues.size() <= 70) {
        record.Clues = clues;
        record.Answer = std::string(1, static_cast<char>('a' + place));
        return true;
      }
    }
    return Fail(SkipReason::kChoicesTooLong, "");
  }

  Encoding encoding_;
  std::mt19937 random_;
  Skip* skip_ = nullptr;
};

// The deepest nesting of arrays and objects in `json`, counted up to `limit` + 1 (brackets inside
// strings do not count). Taken before the text is parsed, which builds every level it meets.
int NestingDepth(std::string_view json, int limit) {
  // Counts brackets without matching their kinds, and leaves malformed text to the parser. An
  // entry's list of wrong answers is at depth 4: the document, the results, the entry and the
  // list.
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size() && deepest <= limit; ++i) {
    const char ch = json[i];
    if (in_string) {
      if (ch == '\\') {
        // Skips the escaped character, so that an escaped quotation mark does not end the string.
        ++i;
      } else if (ch == '"') {
        in_string = false;
      }
    } else if (ch == '"') {
      in_string = true;
    } else if (ch == '[' || ch == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      // A closing bracket too many must not take the depth below zero, or later levels would be
      // counted too low.
      --depth;
    }
  }
  return deepest;
}

void AddQuestions(const std::vector<QuestionRecord>& records, std::set<std::string>& questions) {
  // Questions are compared exactly as stored, so a difference in case or punctuation makes another
  // question.
  for (const QuestionRecord& record : records) questions.insert(std::string(record.Question.view()));
}

}  // namespace

const char* SkipReasonText(SkipReason reason) { return kReasonTexts[static_cast<int>(reason)]; }

// False means that the file as a whole was refused, and error then says why. Entries that were
// skipped do not make it fail, even if none was added. The result is cleared first, so nothing of
// an earlier import stays in it.
bool ImportTrivia(std::string_view json, const TriviaBanks& existing, std::uint32_t seed, ImportResult& result,
                  std::string& error) {
  result = ImportResult{};
  if (json.size() > kMaxImportBytes) {
    error = "larger than the " + std::to_string(kMaxImportBytes / (1024 * 1024)) + " MiB an import takes";
    return false;
  }
  // Size and depth are checked before the parser sees the text, as it would spend memory on each
  // level and value.
  if (NestingDepth(json, kMaxImportDepth) > kMaxImportDepth) {
    error = "nested deeper than the " + std::to_string(kMaxImportDepth) + " levels an import takes";
    return false;
  }
  // With exceptions turned off, a syntax error gives a discarded value, which the next test
  // catches.
  const Json document = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    error = "not JSON";
    return false;
  }
  // The order matters: a const JSON object may be indexed only with a key it has, so contains has
  // to come first.
  if (!document.is_object() || !document.contains("results") || !document["results"].is_array()) {
    error = "no \"results\" array";
    return false;
  }
  const Json& results = document["results"];
  EntryMaker maker(EncodingOf(results), seed);
  // One set for each bank, 0 for multiple choice and 1 for true/false, so the same question may
  // stand once in both.
  std::set<std::string> asked[2];
  AddQuestions(existing.multiple_choice, asked[0]);
  AddQuestions(existing.true_false, asked[1]);

  int number = 0;
  for (const Json& entry : results) {
    // Counts skipped entries too, so the number reported is the entry's position in the file, from
    // 1.
    ++number;
    QuestionKind kind = QuestionKind::kMultipleChoice;
    QuestionRecord record;
    Skip skip{SkipReason::kNotAnEntry, ""};
    bool made = maker.Make(entry, kind, record, skip);
    const int bank = kind == QuestionKind::kMultipleChoice ? 0 : 1;
    // The insertion both tests and remembers the question, so a second copy within the same file
    // is skipped as well, and the first one stays.
    if (made && !asked[bank].insert(std::string(record.Question.view())).second) {
      skip = {SkipReason::kInBankAlready, ""};
      made = false;
    }
    if (!made) {
      result.skipped.push_back({number, skip.reason, skip.detail});
      ++result.skipped_by_reason[static_cast<int>(skip.reason)];
      continue;
    }
    (bank == 0 ? result.added.multiple_choice : result.added.true_false).push_back(record);
  }
  return true;
}
