/*
 * Checks which records ReadReleaseList makes of a JSON body, which bodies it refuses and with what
 * message. The table tests send literal bodies through Read, which flattens the records with Dump,
 * so that one string comparison covers the fields or the error. The last test needs input that
 * fails or runs on too long, so it passes its own streams straight to ReadReleaseList.
 */
#include "selfupdate/release_list.h"

#include <gtest/gtest.h>

namespace selfupdate {
namespace {

// Empty fields keep their separators: a record with nothing set prints as "{ d0 p0   []}", with
// three spaces after p0, and such an asset as "(  )".
std::string Dump(const std::vector<ReleaseRecord>& rels) {
  std::string out;
  for (const ReleaseRecord& r : rels) {
    out += "{" + r.TagName + " d" + std::to_string(r.Draft) + " p" +
           std::to_string(r.Prerelease) + " " + r.HTMLURL + " " + r.Body + " [";
    for (const AssetRecord& a : r.Assets) {
      out += "(" + a.Name + " " + a.BrowserDownloadURL + " " + a.Digest + ")";
    }
    out += "]}";
  }
  return out;
}

// Success and failure share one string, told apart by the "error: " prefix; an empty list gives
// empty text.
std::string Read(std::string_view body) {
  base::StringInputStream in(body);
  auto rels = ReadReleaseList(in);
  return rels.ok() ? Dump(*rels) : "error: " + rels.status().message();
}

// A null release or asset keeps its place in the list as a record of defaults, so the expected
// text shows it instead of leaving it out.
TEST(ReleaseListTest, ReadsOurKeys) {
  struct {
    const char* body;
    const char* dump;
  } cases[] = {
      {"", ""},
      {" \n\t", ""},
      {"null", ""},
      {"[]", ""},
      {"[null]", "{ d0 p0   []}"},
      {"[{}]", "{ d0 p0   []}"},
      {R"([{"tag_name":"v1.2.3","draft":true,"prerelease":false,
            "html_url":"https://h/r","body":"line 1\r\nline 2",
            "assets":[{"name":"t_linux_amd64","browser_download_url":"https://d/1",
                       "digest":"sha256:ab"},null,{"name":null}]}])",
       "{v1.2.3 d1 p0 https://h/r line 1\r\nline 2 "
       "[(t_linux_amd64 https://d/1 sha256:ab)(  )(  )]}"},
      // Keys we do not read are skipped unchecked, whatever they hold.
      {R"([{"id":1,"author":{"login":"x","deep":[[[{"a":[1,{}]}]]]},
            "tag_name":"v1","draft":null,"prerelease":null,"assets":null,
            "upload_url":null,"mentions":[true,"x",1.5e300]}])",
       "{v1 d0 p0   []}"},
      {R"([{"assets":[{"name":"a","size":12,"uploader":{"id":3}}]}])",
       "{ d0 p0   [(a  )]}"},
      // Case matters in keys; null leaves the default.
      {R"([{"Tag_Name":"v1","TAG_NAME":"v2"}])", "{ d0 p0   []}"},
      // Nothing after the first value is read.
      {"[{\"tag_name\":\"v1\"}] trailing {garbage", "{v1 d0 p0   []}"},
      {"null[", ""},
      {"[{\"tag_name\":\"a\"},{\"tag_name\":\"b\"}]",
       "{a d0 p0   []}{b d0 p0   []}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.body), c.dump) << c.body;
}

// The message names the level where the type went wrong, from the list down to an asset field.
// Nothing is converted: the text "true" is refused for draft and the number 0 for prerelease. The
// last two cases pin the JSON library's own wording. The first of them has 17 characters, so its
// missing brace is reported at column 18.
TEST(ReleaseListTest, WrongShapesFail) {
  struct {
    const char* body;
    const char* error;
  } cases[] = {
      {"{}", "json: cannot unmarshal object into release list of type array"},
      {"42", "json: cannot unmarshal number into release list of type array"},
      {"\"x\"",
       "json: cannot unmarshal string into release list of type array"},
      {"[1]", "json: cannot unmarshal number into release of type object"},
      {"[[]]", "json: cannot unmarshal array into release of type object"},
      {R"([{"tag_name":1}])",
       "json: cannot unmarshal number into release field tag_name of type "
       "string"},
      {R"([{"body":{}}])",
       "json: cannot unmarshal object into release field body of type string"},
      {R"([{"html_url":true}])",
       "json: cannot unmarshal bool into release field html_url of type "
       "string"},
      {R"([{"draft":"true"}])",
       "json: cannot unmarshal string into release field draft of type bool"},
      {R"([{"prerelease":0}])",
       "json: cannot unmarshal number into release field prerelease of type "
       "bool"},
      {R"([{"assets":{}}])",
       "json: cannot unmarshal object into release field assets of type "
       "array"},
      {R"([{"assets":["x"]}])",
       "json: cannot unmarshal string into asset of type object"},
      {R"([{"assets":[{"name":[]}]}])",
       "json: cannot unmarshal array into asset field name of type string"},
      {R"([{"assets":[{"browser_download_url":5}]}])",
       "json: cannot unmarshal number into asset field browser_download_url "
       "of type string"},
      {R"([{"assets":[{"digest":false}]}])",
       "json: cannot unmarshal bool into asset field digest of type string"},
      {"[{\"tag_name\":\"v1\"",
       "[json.exception.parse_error.101] parse error at line 1, column 18: "
       "syntax error while parsing object - unexpected end of input; "
       "expected '}'"},
      {"[tru]",
       "[json.exception.parse_error.101] parse error at line 1, column 5: "
       "syntax error while parsing value - invalid literal; last read: "
       "'[tru]'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.body), std::string("error: ") + c.error) << c.body;
  }
}

// Serves `data`, then fails.
class BreakingStream : public base::InputStream {
 public:
  explicit BreakingStream(std::string data) : data_(std::move(data)) {}
  // Hands out at most n bytes per call, so a small buffer gets the data in pieces. Once the data
  // is used up it returns an error, where a normal end would be a read of 0 bytes.
  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    if (pos_ == data_.size()) return base::Status::Error("connection reset");
    size_t k = std::min(n, data_.size() - pos_);
    data_.copy(buf, k, pos_);
    pos_ += k;
    return k;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Yields `total` bytes: "[" then spaces.
class EndlessArray : public base::InputStream {
 public:
  explicit EndlessArray(size_t total) : left_(total) {}
  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min(n, left_);
    // The bytes are made on each call, so a body above the limit takes no memory here. The array
    // is never closed, so no finished value can end the reading early.
    for (size_t i = 0; i < k; ++i) buf[i] = ' ';
    // The bracket is the first byte of the first call only; k is tested because a read of 0 bytes
    // has no buf[0] to set.
    if (k > 0 && first_) buf[0] = '[';
    first_ = false;
    left_ -= k;
    served += k;
    return k;
  }
  size_t served = 0;

 private:
  size_t left_;
  bool first_ = true;
};

TEST(ReleaseListTest, ReadFailuresAndLimits) {
  // The body stops inside a string. The stream's own error is expected, not the parser's complaint
  // about unexpected end of input.
  BreakingStream broken("[{\"tag_name\":\"v1.2");
  auto rels = ReadReleaseList(broken);
  ASSERT_FALSE(rels.ok());
  EXPECT_EQ(rels.status().message(), "connection reset");

  // A body that breaks off after the first value is fine.
  BreakingStream after("[]");
  EXPECT_TRUE(ReadReleaseList(after).ok());

  // The shortest body that must fail: 32 << 20 is 33554432, so this one has 33554433 bytes.
  EndlessArray huge(kMaxReleaseListBytes + 1);
  rels = ReadReleaseList(huge);
  ASSERT_FALSE(rels.ok());
  EXPECT_EQ(rels.status().message(), "release list exceeds 33554432 bytes");
  EXPECT_LE(huge.served, kMaxReleaseListBytes + 64 * 1024);
}

}  // namespace
}  // namespace selfupdate
