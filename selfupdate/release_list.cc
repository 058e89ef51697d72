// The list is read with a SAX handler rather than into a JSON tree: only
// the keys we use are kept, and the parser pulls the body from the
// connection, so it stops reading at the end of the first value.
#include "selfupdate/release_list.h"

#include <istream>
#include <nlohmann/json.hpp>
#include <streambuf>

namespace selfupdate {
namespace {

using json = nlohmann::json;

// Serves a base::InputStream to the parser, at most kMaxReleaseListBytes.
class BodyBuffer : public std::streambuf {
 public:
  // Keeps a reference, so the stream must outlive the buffer.
  explicit BodyBuffer(base::InputStream& in) : in_(in) {}

  const base::Status& status() const { return status_; }
  bool saw_content() const { return saw_content_; }

 protected:
  // Called when the parser has used up buf_. An error is kept in status_ and looks like end of
  // input to the parser, so ReadReleaseList must ask status() to tell the two apart.
  int_type underflow() override {
    if (!status_.ok()) return traits_type::eof();
    auto n = in_.Read(buf_, sizeof buf_);
    if (!n.ok()) {
      status_ = n.status();
      return traits_type::eof();
    }
    if (*n == 0) return traits_type::eof();
    total_ += *n;
    // Exactly the limit is allowed; the block that crosses it is not passed on, not even in part.
    if (total_ > kMaxReleaseListBytes) {
      status_ = base::Status::Error("release list exceeds " +
                                    std::to_string(kMaxReleaseListBytes) +
                                    " bytes");
      return traits_type::eof();
    }
    // Looks for the first byte that is not JSON whitespace, and stops looking in later blocks once
    // one was seen.
    for (size_t i = 0; i < *n && !saw_content_; ++i) {
      char c = buf_[i];
      saw_content_ = c != ' ' && c != '\t' && c != '\n' && c != '\r';
    }
    setg(buf_, buf_, buf_ + *n);
    // to_int_type keeps a 0xFF byte distinct from eof().
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  base::InputStream& in_;
  char buf_[64 * 1024];
  size_t total_ = 0;
  base::Status status_;
  bool saw_content_ = false;
};

// Builds the records from parser events. `ctx_` says where the parser is;
// a value under a key we do not read is skipped by counting its nesting.
class ListHandler {
 public:
  std::vector<ReleaseRecord> releases;
  std::string error;

  bool null() { return Scalar("null"); }
  // Scalar gets just the type's name, so the value is left in a member for it.
  bool boolean(bool v) {
    bool_value_ = v;
    return Scalar("bool");
  }
  bool number_integer(json::number_integer_t) { return Scalar("number"); }
  bool number_unsigned(json::number_unsigned_t) { return Scalar("number"); }
  bool number_float(json::number_float_t, const std::string&) {
    return Scalar("number");
  }
  // The pointer is set for the length of the call, which lets Scalar move the text out of the
  // parser's string.
  bool string(std::string& v) {
    string_value_ = &v;
    bool ok = Scalar("string");
    string_value_ = nullptr;
    return ok;
  }
  bool binary(json::binary_t&) { return Scalar("binary"); }

  bool start_object(size_t) { return Open("object"); }
  bool start_array(size_t) { return Open("array"); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  // key_ names the member whose value comes next. It is not restored when a nested value ends, and
  // need not be: what follows there is another key or the object's end.
  bool key(std::string& k) {
    if (skip_ == 0) key_ = k;
    return true;
  }

  // Returning false here, as from the other handlers, ends the parse, and error holds the reason.
  bool parse_error(size_t, const std::string&,
                   const nlohmann::detail::exception& ex) {
    error = ex.what();
    return false;
  }

 private:
  // At its deepest, ctx_ is kTop, kList, kRelease, kAssets, kAsset. kEnd replaces kTop once the
  // outermost value is complete.
  enum Ctx { kTop, kList, kRelease, kAssets, kAsset, kEnd };
  // The JSON type that a key of ours holds; kNone for keys we skip.
  enum Want { kNone, kText, kBool, kAssetList };

  // Meant for kRelease and kAsset as the current context: the else branch takes everything but a
  // release for an asset.
  Want WantOf() const {
    if (ctx_.back() == kRelease) {
      if (key_ == "tag_name" || key_ == "html_url" || key_ == "body") {
        return kText;
      }
      if (key_ == "draft" || key_ == "prerelease") return kBool;
      if (key_ == "assets") return kAssetList;
    } else if (key_ == "name" || key_ == "browser_download_url" ||
               key_ == "digest") {
      return kText;
    }
    return kNone;
  }

  static const char* WantName(Want w) {
    return w == kText ? "string" : w == kBool ? "bool" : "array";
  }

  // Always false, so that callers can set the error and stop the parser in one return.
  bool TypeError(const char* found, const std::string& where,
                 const char* want) {
    error = std::string("json: cannot unmarshal ") + found + " into " + where +
            " of type " + want;
    return false;
  }

  // A number under tag_name gives "json: cannot unmarshal number into release field tag_name of
  // type string".
  bool FieldError(const char* found, Want want) {
    const char* what = ctx_.back() == kRelease ? "release" : "asset";
    return TypeError(found, std::string(what) + " field " + key_,
                     WantName(want));
  }

  // Valid only after WantOf gave kText; the last choice then has to be body or digest.
  std::string* TextField() {
    if (ctx_.back() == kRelease) {
      ReleaseRecord& r = releases.back();
      return key_ == "tag_name" ? &r.TagName
             : key_ == "html_url" ? &r.HTMLURL
                                  : &r.Body;
    }
    AssetRecord& a = releases.back().Assets.back();
    return key_ == "name" ? &a.Name
           : key_ == "browser_download_url" ? &a.BrowserDownloadURL
                                            : &a.Digest;
  }

  bool Scalar(const char* type) {
    if (skip_ > 0) return true;
    bool is_null = std::string_view(type) == "null";
    switch (ctx_.back()) {
      case kTop:
        // A top-level null counts as an empty list.
        if (!is_null) return TypeError(type, "release list", "array");
        ctx_.back() = kEnd;
        return true;
      case kList:
        if (!is_null) return TypeError(type, "release", "object");
        // A null element still makes a blank record, so the count matches the array's.
        releases.emplace_back();
        return true;
      case kAssets:
        if (!is_null) return TypeError(type, "asset", "object");
        releases.back().Assets.emplace_back();
        return true;
      case kRelease:
      case kAsset: {
        Want want = WantOf();
        // null leaves a field as it was: after "tag_name":"v1","tag_name":null the record still
        // holds v1.
        if (want == kNone || is_null) return true;
        if (want == kText && string_value_ != nullptr &&
            std::string_view(type) == "string") {
          *TextField() = std::move(*string_value_);
          return true;
        }
        if (want == kBool && std::string_view(type) == "bool") {
          (key_ == "draft" ? releases.back().Draft
                           : releases.back().Prerelease) = bool_value_;
          return true;
        }
        return FieldError(type, want);
      }
      case kEnd:
        return true;
    }
    return true;
  }

  bool Open(const char* type) {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    bool array = std::string_view(type) == "array";
    switch (ctx_.back()) {
      case kTop:
        if (!array) return TypeError(type, "release list", "array");
        ctx_.push_back(kList);
        return true;
      case kList:
        if (array) return TypeError(type, "release", "object");
        releases.emplace_back();
        ctx_.push_back(kRelease);
        return true;
      case kAssets:
        if (array) return TypeError(type, "asset", "object");
        releases.back().Assets.emplace_back();
        ctx_.push_back(kAsset);
        return true;
      case kRelease:
      case kAsset: {
        Want want = WantOf();
        if (want == kNone) {
          // For a skipped {"a":[1]} skip_ goes 1, 2, 1, 0, and the events in between change
          // nothing that is kept.
          skip_ = 1;
          return true;
        }
        if (want == kAssetList && array) {
          releases.back().Assets.clear();  // a repeated key: the last wins
          ctx_.push_back(kAssets);
          return true;
        }
        // Reached by an object under assets, or by either kind of nesting under a text or bool
        // field.
        return FieldError(type, want);
      }
      case kEnd:
        return true;
    }
    return true;
  }

  bool Close() {
    if (skip_ > 0) {
      --skip_;
      return true;
    }
    ctx_.pop_back();
    // True when the release list itself has closed.
    if (ctx_.back() == kTop) ctx_.back() = kEnd;
    return true;
  }

  std::vector<Ctx> ctx_{kTop};
  std::string key_;
  size_t skip_ = 0;
  bool bool_value_ = false;
  std::string* string_value_ = nullptr;
};

}  // namespace

base::StatusOr<std::vector<ReleaseRecord>> ReadReleaseList(
    base::InputStream& body) {
  BodyBuffer buffer(body);
  std::istream in(&buffer);
  ListHandler handler;
  bool ok = json::sax_parse(in, &handler, json::input_format_t::json,
                            /*strict=*/false);
  // A failed read explains a parse error at the point where it broke off.
  if (!buffer.status().ok()) return buffer.status();
  if (!ok) {
    // An empty or all-whitespace body is a parse error to the library, but here it means no
    // releases.
    if (!buffer.saw_content()) return std::vector<ReleaseRecord>{};
    return base::Status::Error(handler.error);
  }
  // The move is spelled out because a member is not moved implicitly on return.
  return std::move(handler.releases);
}

}  // namespace selfupdate
