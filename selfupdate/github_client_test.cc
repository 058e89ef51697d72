/*
 * Checks the client's messages, headers and token handling against test HTTP servers and a fixed
 * clock. The fixture serves canned answers chosen by repository name: a test fills scenarios_,
 * calls List with a name, and compares one string that stands for either the release count or the
 * error. The rounding of the rate-limit time is tested directly, without a server. The token tests
 * build their own servers, because they must see which requests arrive and with what Authorization
 * header.
 */
#include "selfupdate/github_client.h"

#include <gtest/gtest.h>

#include <mutex>

#include "http/test_server.h"

namespace selfupdate {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// The expected texts for INT64_MAX and INT64_MIN below are worked out from this value and change
// with it.
constexpr int64_t kNow = 1700000000;

system_clock::time_point FixedNow() {
  return system_clock::time_point(seconds(kNow));
}

// Covers both sides of the half-second border, the carry from 59 seconds into a minute, the
// zero-padded seconds and the extreme reset values.
TEST(RateResetTextTest, RoundsAndFormats) {
  struct {
    milliseconds ahead;
    const char* text;
  } cases[] = {
      {milliseconds(125000), "[rate reset in 2m05s]"},
      {milliseconds(725000), "[rate reset in 12m05s]"},
      {milliseconds(42000), "[rate reset in 42s]"},
      {milliseconds(59500), "[rate reset in 1m00s]"},
      {milliseconds(59499), "[rate reset in 59s]"},
      {milliseconds(0), "[rate reset in 0s]"},
      {milliseconds(-30000), "[rate limit was reset 30s ago]"},
      {milliseconds(-90500), "[rate limit was reset 1m31s ago]"},
      {milliseconds(-400), "[rate limit was reset 0s ago]"},
  };
  for (const auto& c : cases) {
    // The reset is whole seconds; move "now" instead.
    auto now = FixedNow() - c.ahead;
    EXPECT_EQ(RateResetText(kNow, now), c.text) << c.ahead.count();
  }
  // 9223372036854775807 - 1700000000 = 9223372035154775807 seconds, which is 153722867252579596
  // minutes and 47 seconds. Counted in milliseconds this would overflow 64 bits.
  EXPECT_EQ(RateResetText(INT64_MAX, FixedNow()),
            "[rate reset in 153722867252579596m47s]");
  // The distance here, 9223372038554775808 seconds, is too large for int64_t even in whole seconds
  // and fits because the rounded result is unsigned.
  EXPECT_EQ(RateResetText(INT64_MIN, FixedNow()),
            "[rate limit was reset 153722867309246263m28s ago]");
}

// A canned answer; the body is always sent as application/json, even when it holds HTML.
struct Scenario {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Serves /repos/o/NAME/releases with the scenario named NAME.
class GitHubClientTest : public testing::Test {
 protected:
  // Flattens the outcome into one string so that tables can compare it. The client carries no
  // token, and the status starts at -1, a value that ListReleases must overwrite in every outcome.
  std::string List(const std::string& name, int* status = nullptr) {
    GitHubClient api(http::NewClient(), server_.url("/"), FixedNow);
    int answer = -1;
    auto rels = api.ListReleases("o", name, &answer);
    if (status != nullptr) *status = answer;
    if (!rels.ok()) return "error: " + rels.status().message();
    return std::to_string(rels->size()) + " releases";
  }
  std::string Url(const std::string& name) {
    return server_.url("/repos/o/" + name + "/releases");
  }

  std::map<std::string, Scenario> scenarios_;
  httplib::Headers last_request_;
  // Held by the handler while it stores the request's headers, and by the test that reads them
  // back.
  std::mutex mu_;
  // Declared last, so it is destroyed first, while the members its handlers use still exist.
  http::TestServer server_{[this](httplib::Server& s) {
    s.Get(R"(/repos/o/([^/]+)/releases)",
          [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mu_);
            last_request_ = req.headers;
            // at() throws for a name without a scenario, where operator[] would insert a blank
            // one.
            const Scenario& sc = scenarios_.at(req.matches[1]);
            res.status = sc.status;
            for (const auto& [k, v] : sc.headers) res.headers.emplace(k, v);
            res.set_content(sc.body, "application/json");
          });
    // A redirect target whose status comes from the query, so a test can also check that the rest
    // of the query survives in the message.
    s.Get("/elsewhere", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.get_param_value("status"));
      res.set_content(R"({"message":"Server Error"})", "application/json");
    });
  }};
};

TEST_F(GitHubClientTest, RequestLineAndHeaders) {
  // The null element counts as a release with blank fields, hence 2.
  scenarios_["list"] = {200, {}, R"([{"tag_name":"v1"},null])"};
  int status = 0;
  EXPECT_EQ(List("list", &status), "2 releases");
  EXPECT_EQ(status, 200);
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_EQ(last_request_.find("Accept")->second,
            "application/vnd.github.v3+json");
  EXPECT_EQ(last_request_.find("User-Agent")->second, "tplforge/1");
  EXPECT_EQ(last_request_.count("Authorization"), 0u);
  EXPECT_EQ(last_request_.count("Content-Type"), 0u);
}

TEST_F(GitHubClientTest, ErrorForms) {
  // 125 seconds after the fixed clock, shown as 2m05s.
  std::string limit = std::to_string(kNow + 125);
  // Spelled out rather than taken from kAbuseDocURLs, so a changed constant makes the test fail.
  std::string abuse_doc = "https://developer.github.com/v3/#abuse-rate-limits";
  std::string new_abuse_doc =
      "https://docs.github.com/rest/overview/"
      "rate-limits-for-the-rest-api#about-secondary-rate-limits";
  // A member without the enclosing braces, spliced into several bodies. The general form prints
  // it; the rate-limit and abuse forms must drop it.
  std::string errors =
      R"("errors":[{"resource":"Release","field":"tag_name","code":"missing_field"}])";
  // Each near miss breaks one condition: rateother has another message, rateleft a remaining count
  // of 1, and abuseother one character more in its documentation address, so all three fall back
  // to the general form. In trailing, the text after the first value makes the whole body
  // malformed, so even its message is lost.
  scenarios_ = {
      {"accepted", {202, {}, "[]"}},
      {"missing", {404, {}, R"({"message":"Not Found"})"}},
      {"otp", {401, {{"X-GitHub-OTP", "required; app"}},
               R"({"message":"Must specify two-factor authentication OTP code."})"}},
      {"badcreds", {401, {}, R"({"message":"Bad credentials"})"}},
      {"rate", {403, {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", limit}},
                R"({"message":"API rate limit exceeded for 1.2.3.4.",)" + errors + "}"}},
      {"ratenoreset", {403, {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "0"}},
                       R"({"message":"API rate limit exceeded for x"})"}},
      {"rateplus", {403, {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "+" + limit}},
                    R"({"message":"API rate limit exceeded for x"})"}},
      {"rateplusminus", {403, {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "+-" + limit}},
                         R"({"message":"API rate limit exceeded for x"})"}},
      {"ratebadreset", {403, {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "soon"}},
                        R"({"message":"API rate limit exceeded for x"})"}},
      {"rateother", {403, {{"X-RateLimit-Remaining", "0"}},
                     R"({"message":"Forbidden",)" + errors + "}"}},
      {"rateleft", {403, {{"X-RateLimit-Remaining", "1"}},
                    R"({"message":"API rate limit exceeded for x"})"}},
      {"abuse", {403, {}, R"({"message":"You have triggered an abuse detection mechanism.","documentation_url":")" +
                              abuse_doc + R"(",)" + errors + "}"}},
      {"abusenew", {403, {}, R"({"message":"secondary","documentation_url":")" +
                                 new_abuse_doc + R"("})"}},
      {"abuseother", {403, {}, R"({"message":"m","documentation_url":")" +
                                   abuse_doc + R"(x"})"}},
      {"invalid", {422, {}, R"({"message":"Validation Failed",)" + errors + "}"}},
      {"twoerrors", {422, {}, R"({"message":"V","errors":[{"resource":"R","field":"f","code":"c","message":"m"},{"code":7},3]})"}},
      {"html", {502, {}, "<html><body>Bad Gateway</body></html>"}},
      {"wrongtypes", {500, {}, R"({"message":5,"errors":{"a":1}})"}},
      {"trailing", {500, {}, R"({"message":"x"} {)"}},
  };
  // In html, wrongtypes and trailing the message is empty, which leaves two spaces before "[]".
  // The second and third entries of twoerrors are blank: one has a code that is no string, the
  // other is a number and no object.
  struct {
    std::string name;
    int status;
    std::string result;
  } cases[] = {
      {"accepted", 202, "job scheduled on GitHub side; try again later"},
      {"missing", 404, "GET " + Url("missing") + ": 404 Not Found []"},
      {"otp", 401, "GET " + Url("otp") +
                       ": 401 Must specify two-factor authentication OTP "
                       "code. []"},
      {"badcreds", 401, "GET " + Url("badcreds") + ": 401 Bad credentials []"},
      {"rate", 403, "GET " + Url("rate") +
                        ": 403 API rate limit exceeded for 1.2.3.4. [rate "
                        "reset in 2m05s]"},
      {"ratenoreset", 403, "GET " + Url("ratenoreset") +
                               ": 403 API rate limit exceeded for x [rate "
                               "reset unknown]"},
      {"rateplus", 403, "GET " + Url("rateplus") +
                            ": 403 API rate limit exceeded for x [rate "
                            "reset in 2m05s]"},
      {"rateplusminus", 403, "GET " + Url("rateplusminus") +
                                 ": 403 API rate limit exceeded for x [rate "
                                 "reset unknown]"},
      {"ratebadreset", 403, "GET " + Url("ratebadreset") +
                                ": 403 API rate limit exceeded for x [rate "
                                "reset unknown]"},
      {"rateother", 403, "GET " + Url("rateother") +
                             ": 403 Forbidden [{Resource:Release "
                             "Field:tag_name Code:missing_field Message:}]"},
      {"rateleft", 403, "GET " + Url("rateleft") +
                            ": 403 API rate limit exceeded for x []"},
      {"abuse", 403, "GET " + Url("abuse") +
                         ": 403 You have triggered an abuse detection "
                         "mechanism."},
      {"abusenew", 403, "GET " + Url("abusenew") + ": 403 secondary"},
      {"abuseother", 403, "GET " + Url("abuseother") + ": 403 m []"},
      {"invalid", 422, "GET " + Url("invalid") +
                           ": 422 Validation Failed [{Resource:Release "
                           "Field:tag_name Code:missing_field Message:}]"},
      {"twoerrors", 422, "GET " + Url("twoerrors") +
                             ": 422 V [{Resource:R Field:f Code:c Message:m} "
                             "{Resource: Field: Code: Message:} {Resource: "
                             "Field: Code: Message:}]"},
      {"html", 502, "GET " + Url("html") + ": 502  []"},
      {"wrongtypes", 500, "GET " + Url("wrongtypes") + ": 500  []"},
      {"trailing", 500, "GET " + Url("trailing") + ": 500  []"},
  };
  for (const auto& c : cases) {
    int status = 0;
    EXPECT_EQ(List(c.name, &status), "error: " + c.result) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
}

TEST_F(GitHubClientTest, ErrorNamesTheFinalAddressWithoutClientSecret) {
  // The redirect makes the final address differ from the requested one. The last parameter has
  // client_secret as its value, not its name, and must stay as it is.
  scenarios_["moved"] = {
      302, {{"Location", "/elsewhere?client_secret=s3cr3t&status=500&x=client_secret"}}, ""};
  EXPECT_EQ(List("moved"),
            "error: GET " +
                server_.url("/elsewhere?client_secret=REDACTED&status=500&x="
                            "client_secret") +
                ": 500 Server Error []");
}

TEST_F(GitHubClientTest, TransportFailureHasNoAnswerStatus) {
  // Redirects to itself until the client gives up, so there are answers but no final one.
  scenarios_["loop"] = {302, {{"Location", "/repos/o/loop/releases"}}, ""};
  // Starts at -1 so that the 0 expected below must have been written by ListReleases.
  int status = -1;
  EXPECT_EQ(List("loop", &status),
            "error: Get /repos/o/loop/releases: stopped after 10 redirects");
  EXPECT_EQ(status, 0);
}

TEST(TokenClientTest, TokenGoesOnlyToTheAPIRootOrigin) {
  std::mutex mu;
  std::vector<std::string> seen;
  // The returned handler outlives the parameter who and therefore copies it; mu and seen are
  // locals of the test and are taken by reference.
  auto record = [&](const std::string& who) {
    return [&, who](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu);
      seen.push_back(who + " " + req.path + " [" +
                     req.get_header_value("Authorization") + "]");
      res.set_content("[]", "application/json");
    };
  };
  // Declared before api, whose /moved handler asks it for its address.
  http::TestServer other([&](httplib::Server& s) { s.Get("/list", record("other")); });
  http::TestServer api([&](httplib::Server& s) {
    s.Get("/repos/o/n/releases", [&](const httplib::Request& req,
                                     httplib::Response& res) {
      record("api")(req, res);
      res.set_redirect("/moved");
    });
    s.Get("/moved", [&](const httplib::Request& req, httplib::Response& res) {
      record("api")(req, res);
      res.set_redirect(other.url("/list"));
    });
  });
  GitHubClient client(NewTokenClient("t0k3n", api.url("/")), api.url("/"),
                      FixedNow);
  int status = 0;
  auto rels = client.ListReleases("o", "n", &status);
  ASSERT_TRUE(rels.ok()) << rels.status().message();
  // The token follows the redirect within api and is dropped at the hop to the other server, where
  // the header is empty.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "api /repos/o/n/releases [Bearer t0k3n]",
                      "api /moved [Bearer t0k3n]", "other /list []"}));
}

TEST(TokenClientTest, TokenThatAHeaderCannotCarryIsNeverShown) {
  int requests = 0;
  http::TestServer api([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("[]", "application/json");
    });
  });
  // The line break would end the header early, so the client must refuse the request before
  // sending it.
  GitHubClient client(NewTokenClient("sec\r\nret", api.url("/")),
                      api.url("/"), FixedNow);
  int status = -1;
  auto rels = client.ListReleases("o", "n", &status);
  ASSERT_FALSE(rels.ok());
  EXPECT_EQ(rels.status().message(),
            "Get " + api.url("/repos/o/n/releases") +
                ": invalid header field value for \"Authorization\"");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace selfupdate
