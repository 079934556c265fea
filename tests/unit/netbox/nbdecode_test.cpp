// Decoding NetBox answers: real shapes, absent and present parts, and every
// way a body can fail.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "netbox/nbdecode.h"

namespace skarnwell {
namespace {

// Every case runs through both ways of reading an answer: parsed into a
// document tree (an answer up to NbDecoder::kTreeBytes) and walked in order
// (a larger answer, or one the tree refuses); they must agree.
enum class Way { Tree, Walk };

class NbDecode : public testing::TestWithParam<Way> {
 protected:
  NbDecoder dec{GetParam() == Way::Tree ? NbDecoder::kTreeBytes : 0};
};

INSTANTIATE_TEST_SUITE_P(BothWays, NbDecode, testing::Values(Way::Tree, Way::Walk),
                         [](const testing::TestParamInfo<Way>& info) {
                           return info.param == Way::Tree ? "Tree" : "Walk";
                         });

// A site detail answer of a NetBox 3.1 server.
constexpr const char* kSite = R"({"id":1,"url":"http://127.0.0.1:8765/api/dcim/sites/1/",
 "display":"Amsterdam DC1","name":"Amsterdam DC1","slug":"ams1",
 "status":{"value":"active","label":"Active"},
 "region":{"id":1,"url":"http://127.0.0.1:8765/api/dcim/regions/1/","display":"Europe",
  "name":"Europe","slug":"europe","_depth":0},
 "group":null,"tenant":{"id":1,"display":"Acme Corp","name":"Acme Corp","slug":"acme"},
 "facility":"Equinix AM3","asn":null,"asns":[],"latitude":null,"tags":[],"custom_fields":{},
 "circuit_count":0,"vlan_count":8})";

// The first page of a VLAN list: two VLANs, a next link, no previous.
constexpr const char* kVlanPage = R"json({"count":8,
 "next":"http://127.0.0.1:8765/api/ipam/vlans/?limit=2&offset=2&site_id=1",
 "previous":null,"results":[
 {"id":2,"url":"http://127.0.0.1:8765/api/ipam/vlans/2/","display":"Mgmt (10)",
  "site":{"id":1,"display":"Amsterdam DC1"},"group":{"id":1,"display":"Group A"},
  "vid":10,"name":"Mgmt","tenant":null,"status":{"value":"active","label":"Active"},
  "custom_fields":{"pubcloud_vlan":true,"note":null,"n":[1,{"a":"b"}]}},
 {"id":5,"display":"Transit (4094)","vid":4094,"name":"Transit",
  "tenant":{"id":4,"display":"Umbrella","name":"Umbrella","slug":"umbrella"},
  "custom_fields":{}}]})json";

TEST_P(NbDecode, ReadsARealSite) {
  NbSite s;
  ASSERT_TRUE(dec.decode(kSite, s));
  ASSERT_TRUE(s.Ref);
  EXPECT_EQ(s.Ref->ID, 1u);
  EXPECT_EQ(s.Ref->Display, "Amsterdam DC1");
  EXPECT_EQ(s.Ref->Name, "Amsterdam DC1");
  ASSERT_TRUE(s.Status);
  EXPECT_EQ(s.Status->Label, "Active");
  EXPECT_EQ(s.Status->Value, "active");
  ASSERT_TRUE(s.Region);
  EXPECT_EQ(s.Region->GetPrintName(), "Europe");
  EXPECT_FALSE(s.Group);  // null
  ASSERT_TRUE(s.Tenant);
  EXPECT_EQ(s.Tenant->ID, 1u);
  EXPECT_EQ(s.Facility, "Equinix AM3");
  EXPECT_EQ(s.NumVlans, 8u);
}

// Whether a page has its list and its count is what the paging rules go by:
// a page without a "results" list fails its query, a count is checked only
// when the page carries one.
TEST_P(NbDecode, TellsWhetherAPageHasItsListAndCount) {
  struct Case {
    const char* json;
    bool results;
    std::optional<uint64_t> count;
  } cases[] = {
      {R"({"count":2,"next":null,"results":[]})", true, 2},
      {R"({"results":[null,{"id":1}]})", true, std::nullopt},
      {R"({"count":null,"results":[{"id":1}]})", true, std::nullopt},
      {"{}", false, std::nullopt},
      {"null", false, std::nullopt},
      {R"({"count":0,"results":null})", false, 0},
      {R"({"results":[],"results":null})", false, std::nullopt},
      {R"({"count":3,"count":null,"results":[]})", true, std::nullopt},
      // Not an object: a page without its list, whichever way it is read.
      {"[]", false, std::nullopt},
      {R"(["results"])", false, std::nullopt},
      {R"("results")", false, std::nullopt},
      {"42", false, std::nullopt},
      {"[1e400]", false, std::nullopt},
      {"1e400", false, std::nullopt},
  };
  for (const auto& c : cases) {
    NbSiteResult page;
    ASSERT_TRUE(dec.decode(c.json, page)) << c.json;
    EXPECT_EQ(page.HasResults, c.results) << c.json;
    EXPECT_EQ(page.Base ? page.Base->Count : std::nullopt, c.count) << c.json;
  }
}

TEST_P(NbDecode, ReadsAPageAndReusesTheParser) {
  for (int round = 0; round < 2; ++round) {
    NbVlanResult page;
    ASSERT_TRUE(dec.decode(kVlanPage, page));
    ASSERT_TRUE(page.Base);
    EXPECT_EQ(page.Base->Count, 8u);
    EXPECT_EQ(page.Base->Next, "http://127.0.0.1:8765/api/ipam/vlans/?limit=2&offset=2&site_id=1");
    ASSERT_EQ(page.Results.size(), 2u);
    const NbVlan& a = *page.Results[0];
    EXPECT_EQ(a.VlanID, 10);
    EXPECT_EQ(a.GetPrintName(), "Mgmt (10)");
    EXPECT_FALSE(a.Tenant);
    const NbVlan& b = *page.Results[1];
    EXPECT_EQ(b.VlanID, 4094);
    ASSERT_TRUE(b.Tenant);
    EXPECT_EQ(b.Tenant->ID, 4u);
  }
  // A different kind of answer through the same decoder.
  NbTenant t;
  ASSERT_TRUE(dec.decode(R"({"id":2,"display":"Globex","description":"a\r\nb","comments":""})", t));
  EXPECT_EQ(t.Description, "a\r\nb");
  EXPECT_EQ(t.Comments, "");
  EXPECT_FALSE(t.Group);
  EXPECT_EQ(t.numMatchVlans, 0u);
}

TEST_P(NbDecode, EmbeddedPartsExistWhenOneOfTheirKeysDoes) {
  struct Case {
    const char* json;
    bool identity;
  } sites[] = {
      {R"({})", false},          {R"({"status":{"value":"active"},"vlan_count":3})", false},
      {R"({"slug":"x"})", true}, {R"({"id":null})", true},
      {R"({"url":"u"})", true},  {"null", false},
  };
  for (const auto& c : sites) {
    NbSite s;
    ASSERT_TRUE(dec.decode(c.json, s)) << c.json;
    EXPECT_EQ(s.Ref.has_value(), c.identity) << c.json;
  }
  struct PageCase {
    const char* json;
    bool envelope;
    size_t results;
  } pages[] = {
      {R"({"results":[{"id":1}]})", false, 1},
      {R"({"next":null})", true, 0},
      {R"({"count":0,"results":null})", true, 0},
      {R"({"results":[null,{"id":2}]})", false, 2},
  };
  for (const auto& c : pages) {
    NbSiteResult p;
    ASSERT_TRUE(dec.decode(c.json, p)) << c.json;
    EXPECT_EQ(p.Base.has_value(), c.envelope) << c.json;
    EXPECT_EQ(p.Results.size(), c.results) << c.json;
  }
  NbSiteResult withNull;
  ASSERT_TRUE(dec.decode(R"({"results":[null]})", withNull));
  EXPECT_FALSE(withNull.Results.at(0).has_value());
  // An empty nested object is a present reference with nothing in it.
  NbVlan v;
  ASSERT_TRUE(dec.decode(R"({"tenant":{},"vid":null})", v));
  ASSERT_TRUE(v.Tenant);
  EXPECT_FALSE(v.Tenant->ID);
  EXPECT_EQ(v.VlanID, 0);
  EXPECT_FALSE(v.Ref);
}

TEST_P(NbDecode, VlanNumberBounds) {
  struct Case {
    const char* json;
    bool ok;
    uint16_t vid;
  } cases[] = {
      {R"({"vid":0})", true, 0},      {R"({"vid":65535})", true, 65535},
      {R"({"vid":65536})", false, 0}, {R"({"vid":70000})", false, 0},
      {R"({"vid":-1})", false, 0},    {R"({"vid":10.5})", false, 0},
      {R"({"vid":"10"})", false, 0},  {R"({"vid":18446744073709551615})", false, 0},
      {R"({"vid":1e2})", false, 0},
  };
  for (const auto& c : cases) {
    NbVlan v;
    auto r = dec.decode(c.json, v);
    EXPECT_EQ(r.has_value(), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(v.VlanID, c.vid) << c.json;
    }
  }
  NbVlanResult page;
  auto r = dec.decode(R"({"results":[{"id":1,"vid":5},{"id":2,"vid":70000}]})", page);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("70000"), std::string::npos) << r.error().text;
}

TEST_P(NbDecode, WrongTypesAndBrokenBodiesAreErrors) {
  const char* bad[] = {
      R"({"id":"1"})",
      R"({"id":-3})",
      R"({"id":1.0})",
      R"({"id":true})",
      R"({"display":5})",
      R"({"status":"active"})",
      R"({"status":{"label":1}})",
      R"({"region":[]})",
      R"({"vlan_count":"8"})",
      R"({"facility":{}})",
      R"({"id":99999999999999999999})",
      "[]",
      "\"site\"",
      "42",
      "",
      "   ",
      R"({"id":1)",
      R"({"id":1} trailing)",
      R"({"id":1,})",
      "{\"name\":\"\xff\xfe\"}",
      "{\"name\":\"\xed\xa0\x80\"}",  // an encoded surrogate
      "<!doctype html><html></html>",
  };
  for (const char* json : bad) {
    NbSite s;
    EXPECT_FALSE(dec.decode(json, s)) << json;
  }
  NbSite s;
  NbSiteResult p;
  EXPECT_FALSE(dec.decode(R"({"results":{}})", p));
  EXPECT_FALSE(dec.decode(R"({"results":[1]})", p));
  EXPECT_FALSE(dec.decode(R"({"next":7})", p));
  EXPECT_FALSE(dec.decode(R"({"count":-1})", p));
  // A string followed by a colon where a value ends, the object closed later:
  // stepping over it as a key must not read "vid" into the first VLAN (the
  // tree refuses the number first, so the second answer is walked either way).
  for (const char* json : {R"({"results":[{"url":"x":"y"},"vid":7}]})",
                           R"({"n":1e400,"results":[{"url":"x":"y"},"vid":7}]})"}) {
    NbVlanResult vlans;
    EXPECT_FALSE(dec.decode(json, vlans)) << json;
  }
  EXPECT_FALSE(dec.decode(std::string_view("null\0 ", 6), p));
  // Keys whose values are not kept are still checked.
  EXPECT_FALSE(dec.decode(R"({"url":5})", s));
  EXPECT_FALSE(dec.decode(R"({"tenant":{"slug":[]}})", s));
  EXPECT_FALSE(dec.decode(R"({"previous":{}})", p));
  const char* badVlans[] = {
      R"({"custom_fields":[]})",  R"({"custom_fields":"x"})",   R"({"display_name":1})",
      R"({"tenant":{"id":"4"}})", R"({"tenant":{"url":true}})",
  };
  for (const char* json : badVlans) {
    NbVlan v;
    EXPECT_FALSE(dec.decode(json, v)) << json;
  }
  // The decoder still works after all of that.
  EXPECT_TRUE(dec.decode(kSite, s));
}

// A value of the wrong type or out of range is named with its key and what it
// holds, in the same words whichever way the answer is read.
TEST_P(NbDecode, ErrorsNameTheKeyAndWhatItHolds) {
  const std::string longNumber(70, '7');
  struct Case {
    std::string json;
    bool page;  // a page of VLANs, else one VLAN
    std::string error;
  } cases[] = {
      {R"({"id":"1"})", false,
       R"(cannot decode "id": expected an unsigned integer, found a string)"},
      {R"({"id":-3})", false,
       R"(cannot decode "id": expected an unsigned integer, found a number)"},
      {R"({"id":1e400})", false,
       R"(cannot decode "id": expected an unsigned integer, found a number)"},
      {R"({"id":01})", false, R"(invalid JSON in "id")"},
      {R"({"display":5})", false, R"(cannot decode "display": expected a string, found a number)"},
      {R"({"display_name":[]})", false,
       R"(cannot decode "display_name": expected a string, found an array)"},
      {R"({"vid":70000})", false, R"(cannot decode "vid": 70000 is outside 0 to 65535)"},
      {R"({"vid":-1})", false, R"(cannot decode "vid": -1 is outside 0 to 65535)"},
      {R"({"vid":18446744073709551616})", false,
       R"(cannot decode "vid": 18446744073709551616 is outside 0 to 65535)"},
      {R"({"vid":)" + longNumber + "}", false,
       R"(cannot decode "vid": a number of 70 bytes is outside 0 to 65535)"},
      {R"({"vid":10.5})", false,
       R"(cannot decode "vid": expected an integer from 0 to 65535, found a number)"},
      {R"({"vid":null,"vid":true})", false,
       R"(cannot decode "vid": expected an integer from 0 to 65535, found a boolean)"},
      {"{\"vid\":7\xc2\xa0}", false, R"(invalid JSON in "vid")"},
      {R"({"tenant":[]})", false, R"(cannot decode "tenant": expected an object, found an array)"},
      {R"({"tenant":{"id":"4"}})", false,
       R"(cannot decode "id": expected an unsigned integer, found a string)"},
      {R"({"custom_fields":"x"})", false,
       R"(cannot decode "custom_fields": expected an object, found a string)"},
      {"[]", false, "cannot decode the answer: expected an object, found an array"},
      {"42", false, "cannot decode the answer: expected an object, found a number"},
      {R"({"results":{}})", true, R"(cannot decode "results": expected an array, found an object)"},
      {R"({"results":[1]})", true,
       R"(cannot decode "results": expected an object, found a number)"},
      {R"({"results":[{"vid":-2}]})", true, R"(cannot decode "vid": -2 is outside 0 to 65535)"},
      {R"({"next":7})", true, R"(cannot decode "next": expected a string, found a number)"},
      {R"({"count":-1})", true,
       R"(cannot decode "count": expected an unsigned integer, found a number)"},
      {R"({"count":2.0})", true,
       R"(cannot decode "count": expected an unsigned integer, found a number)"},
      {R"({"previous":{}})", true,
       R"(cannot decode "previous": expected a string, found an object)"},
  };
  for (const auto& c : cases) {
    NbVlan v;
    NbVlanResult page;
    auto r = c.page ? dec.decode(c.json, page) : dec.decode(c.json, v);
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error().text, c.error) << c.json;
  }
}

std::string nested(size_t depth, std::string_view inner) {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// What the decoder only steps over may hold any JSON: numbers of any size,
// nesting of any depth. What it reads keeps its checks, and broken JSON is
// an error wherever it is.
TEST_P(NbDecode, SkippedValuesMayHoldAnyJsonButMustBeJson) {
  const std::string deepArrays = nested(2000, "1");
  const std::string deepObjects = [] {
    std::string s;
    for (int i = 0; i < 2000; ++i) s += R"({"a":)";
    return s + "null" + std::string(2000, '}');
  }();
  struct Case {
    std::string vlan;  // the members of one VLAN object besides "id"
    bool ok;
  } cases[] = {
      // Accepted: only skipped.
      {R"("custom_fields":{"big":123456789012345678901234567890})", true},
      {R"("custom_fields":{"d":1e400,"e":-1e400,"f":12345678901234567890123.5e-7})", true},
      {R"("custom_fields":{"json":{"n":[99999999999999999999,1E+400]}})", true},
      {R"("unknown":-99999999999999999999999,"other":1e400)", true},
      {R"("custom_fields":{"deep":)" + deepArrays + "}", true},
      {R"("custom_fields":{"deep":)" + deepObjects + "}", true},
      {R"("unknown":)" + deepArrays + R"(,"more":)" + deepObjects, true},
      {R"("unknown":)" + nested(300000, R"("x")"), true},
      {R"("unknown":"\u00e9\ud83d\ude00\n\"\\\/\b\f\r\t","e":[],"o":{},"t":[true,false,null])",
       true},
      {R"("status":{"value":"active","x":1e400},"tenant":{"id":4,"n":1e999})", true},
      // Read fields keep their checks.
      {R"("vid":1e400)", false},
      {R"("vid":-1e400)", false},
      {R"("vid":123456789012345678901234567890)", false},
      {R"("vid":)" + deepArrays, false},
      {R"("tenant":{"id":123456789012345678901234567890})", false},
      {R"("tenant":{"id":1e400})", false},
      {R"("custom_fields":)" + deepArrays, false},
      // Broken JSON in a skipped part.
      {R"("unknown":[1,,2])", false},
      {R"("unknown":[1 2])", false},
      {R"("unknown":{"a" 1})", false},
      {R"("unknown":{"a":1,})", false},
      {R"("unknown":{1:2})", false},
      {R"("unknown":[1},"other":{2])", false},
      {R"("unknown":tru)", false},
      {R"("unknown":nul)", false},
      {R"("unknown":01)", false},
      {R"("unknown":1.)", false},
      {R"("unknown":-)", false},
      {R"("unknown":1e)", false},
      {R"("unknown":+1)", false},
      {R"("unknown":"a\qb")", false},
      {R"("unknown":"\u12G4")", false},
      {R"("unknown":"\ud800")", false},
      {R"("unknown":"\udc00x")", false},
      {R"("unknown":"\ud800\u0041")", false},
      {R"("unknown":)" + nested(2000, "1,"), false},
      {R"("unknown":)" + nested(300000, "[}"), false},
      {R"("custom_fields":{"a":[1,]})", false},
      {R"("custom_fields":{"_pubcloud_vlan":tru})", false},
      {R"("custom_fields":{"_pubcloud_vlan":"x\z"})", false},
      {R"("url":"a\qb")", false},
  };
  for (const auto& c : cases) {
    // A number that must not fail the answer comes first, or not at all: the
    // verdict is the same either way.
    for (const std::string lead : {"", R"("lead":-1e400,)"}) {
      const std::string json = R"({"id":1,)" + lead + c.vlan + "}";
      const std::string shown = lead + c.vlan.substr(0, 80);
      NbVlan v;
      auto r = dec.decode(json, v);
      ASSERT_EQ(r.has_value(), c.ok) << shown;
      if (c.ok) {
        EXPECT_EQ(v.id(), 1u) << shown;
      }
      // The same VLAN inside a page, followed by one that must still be read.
      NbVlanResult page;
      r = dec.decode(R"({"count":2,"results":[)" + json + R"(,{"id":2,"vid":7}]})", page);
      ASSERT_EQ(r.has_value(), c.ok) << shown;
      if (c.ok) {
        ASSERT_EQ(page.Results.size(), 2u) << shown;
        EXPECT_EQ(page.Results[1]->VlanID, 7) << shown;
      }
    }
  }
  // Text after the answer, a page count beyond 64 bits, and what is not
  // JSON at all.
  for (const char* json :
       {R"({"id":1} {"id":2})", R"({"x":1e400} {"id":2})", R"({"id":1}])", R"({"x":1e400}])",
        R"({"x":1e400}})", R"({"x":1e400} 1)", "nul", "null null", "[1e400,]", "[1e400] 1",
        R"({"count":1e400})", R"({"count":123456789012345678901234567890})"}) {
    NbVlanResult page;
    EXPECT_FALSE(dec.decode(json, page)) << json;
  }
  // A record read the second way is read in full, like the first.
  NbVlan v;
  ASSERT_TRUE(dec.decode(R"({"id":9,"x":1e400,"display":"A\u00e9","vid":12,"tenant":{"id":3},
      "custom_fields":{"_pubcloud_vlan":true,"n":1e400}})",
                         v));
  EXPECT_EQ(v.GetPrintName(), "A\xc3\xa9");
  EXPECT_EQ(v.VlanID, 12);
  EXPECT_EQ(v.Tenant->ID, 3u);
  EXPECT_EQ(v.PubCloud, true);
}

TEST_P(NbDecode, ABodyReadsTheSameWithOrWithoutRoomAfterIt) {
  std::string tight(kVlanPage);
  tight.shrink_to_fit();
  std::string roomy(kVlanPage);
  roomy.reserve(roomy.size() + NbDecoder::kPadding);
  for (const std::string* body : {&tight, &roomy}) {
    NbVlanResult page;
    ASSERT_TRUE(dec.decodeBody(*body, page));
    ASSERT_EQ(page.Results.size(), 2u);
    EXPECT_EQ(page.Results[1]->VlanID, 4094);
    EXPECT_EQ(page.Results[1]->Tenant->GetPrintName(), "Umbrella");
  }
  std::string broken(R"({"id":1)");
  broken.reserve(broken.size() + NbDecoder::kPadding);
  NbSite s;
  EXPECT_FALSE(dec.decodeBody(broken, s));
}

// A body with room after it for the parser, or a large one: the same text
// padded beyond the tree's limit, so that it is walked instead.
std::string bodyOf(std::string_view json, bool large) {
  std::string body(json);
  if (large) body.append(NbDecoder::kTreeBytes, ' ');
  body.reserve(body.size() + NbDecoder::kPadding);
  return body;
}

TEST_P(NbDecode, ALargeAnswerReadsTheSameAsASmallOne) {
  for (bool large : {false, true}) {
    NbVlanResult page;
    ASSERT_TRUE(dec.decodeBody(bodyOf(kVlanPage, large), page)) << large;
    ASSERT_EQ(page.Results.size(), 2u);
    EXPECT_EQ(page.Results[1]->VlanID, 4094);
    EXPECT_EQ(page.Base->Next, "http://127.0.0.1:8765/api/ipam/vlans/?limit=2&offset=2&site_id=1");
    NbVlanResult none;
    EXPECT_TRUE(dec.decodeBody(bodyOf("null", large), none)) << large;
    EXPECT_FALSE(none.Base);
    for (const char* broken : {R"({"results":[}])", R"({"results":[]} x)", "[] x", "[1,]"}) {
      NbVlanResult p;
      EXPECT_FALSE(dec.decodeBody(bodyOf(broken, large), p)) << broken << large;
    }
    // Another value than an object is a page without its list.
    for (const char* other : {"[]", R"(["results",{}])", "\"x\""}) {
      NbVlanResult p;
      ASSERT_TRUE(dec.decodeBody(bodyOf(other, large), p)) << other << large;
      EXPECT_FALSE(p.HasResults) << other << large;
    }
  }
}

// The records of a list take from one budget across its pages: each entry
// its own size, a null one too, and the heap bytes of every text it keeps,
// its nested references' too.
TEST_P(NbDecode, RecordsTakeFromTheBudgetOfTheirList) {
  const size_t entry = sizeof(std::optional<NbVlan>);
  const std::string text(40, 'n');
  const std::string named = R"({"results":[{"name":")" + text + R"("}]})";
  const std::string tenant = R"({"results":[{"tenant":{"id":1,"display":")" + text + R"("}}]})";
  const std::string both =
      R"({"results":[{"display":")" + text + R"(","tenant":{"name":")" + text + R"("}}]})";
  struct Case {
    std::vector<std::string> pages;
    size_t budget;
    size_t fitting;  // pages decoded before the budget is exceeded
  } cases[] = {
      {{R"({"results":[{},null,{}]})"}, 3 * entry, 1},
      {{R"({"results":[{},null,{}]})"}, 3 * entry - 1, 0},
      {{named}, entry + 40, 0},
      {{named}, entry + 100, 1},
      {{tenant}, entry + 40, 0},
      {{tenant}, entry + 100, 1},
      {{both}, entry + 60, 0},
      {{both}, entry + 100, 1},
      {{R"({"results":[{}]})", R"({"results":[null]})", R"({"results":[{}]})"}, 2 * entry, 2},
  };
  for (bool large : {false, true}) {
    for (const auto& c : cases) {
      RecordBudget budget{c.budget};
      size_t decoded = 0;
      for (const auto& json : c.pages) {
        NbVlanResult page;
        if (!dec.decodeBody(bodyOf(json, large), page, budget)) break;
        ++decoded;
      }
      EXPECT_EQ(decoded, c.fitting) << c.pages[0] << " " << c.budget << large;
      EXPECT_EQ(budget.exceeded, decoded < c.pages.size()) << c.pages[0] << large;
    }
  }
}

TEST_P(NbDecode, UnknownKeysAreIgnoredAndTheLastDuplicateWins) {
  NbTenant t;
  ASSERT_TRUE(dec.decode(R"({"ID":"x","Display":[],"extra":{"deep":[1,2,{"x":null}]},
      "name":"first","name":"second","group":{"id":3},"group":null})",
                         t));
  ASSERT_TRUE(t.Ref);
  EXPECT_FALSE(t.Ref->ID);
  EXPECT_EQ(t.Ref->Name, "second");
  EXPECT_FALSE(t.Group);
}

// A VLAN as NetBox 4.6 sends it: nested references carry "description",
// and there are keys 3.1 never sent.
constexpr const char* kVlan46 = R"json({"id":2,"url":"http://nb/api/ipam/vlans/2/",
 "display_url":"http://nb/ipam/vlans/2/","display":"Public-A (120)",
 "site":{"id":1,"url":"http://nb/api/dcim/sites/1/","display":"Amsterdam DC1",
  "name":"Amsterdam DC1","slug":"ams1","description":""},
 "group":{"id":1,"url":"http://nb/api/ipam/vlan-groups/1/","display":"AMS1 VLANs",
  "name":"AMS1 VLANs","slug":"ams1-vlans","description":""},
 "vid":120,"name":"Public-A",
 "tenant":{"id":1,"url":"http://nb/api/tenancy/tenants/1/","display":"Acme Corp",
  "name":"Acme Corp","slug":"acme","description":""},
 "status":{"value":"active","label":"Active"},"role":null,"description":"",
 "qinq_role":null,"qinq_svlan":null,"owner":null,"comments":"","l2vpn_termination":null,
 "tags":[],"custom_fields":{"_pubcloud_vlan":true},
 "created":"2026-08-20T10:42:00.146662Z","last_updated":"2026-08-20T10:52:00.157772Z",
 "prefix_count":0})json";

TEST_P(NbDecode, ReadsANetBox46Vlan) {
  NbVlan v;
  ASSERT_TRUE(dec.decode(kVlan46, v));
  EXPECT_EQ(v.GetPrintName(), "Public-A (120)");
  EXPECT_EQ(v.id(), 2u);
  EXPECT_EQ(v.VlanID, 120);
  ASSERT_TRUE(v.Tenant);
  EXPECT_EQ(v.Tenant->ID, 1u);
  EXPECT_EQ(v.PubCloud, true);
}

// Only a JSON boolean under "_pubcloud_vlan" counts as the marking; the
// last of duplicate keys wins, like everywhere else.
TEST_P(NbDecode, KeepsOnlyABooleanPublicCloudMarking) {
  struct Case {
    const char* customFields;
    std::optional<bool> marked;
  } cases[] = {
      {R"({"_pubcloud_vlan":true})", true},
      {R"({"pubcloud_vlan":true,"_pubcloud_vlan":false})", false},
      {R"({"pubcloud_vlan":true})", std::nullopt},
      {R"({"_pubcloud_vlan":null})", std::nullopt},
      {R"({"_pubcloud_vlan":"true"})", std::nullopt},
      {R"({"_pubcloud_vlan":1})", std::nullopt},
      {R"({"_pubcloud_vlan":true,"_pubcloud_vlan":null})", std::nullopt},
      {R"({})", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    NbVlan v;
    ASSERT_TRUE(
        dec.decode(std::string(R"({"id":1,"vid":5,"custom_fields":)") + c.customFields + "}", v))
        << c.customFields;
    EXPECT_EQ(v.PubCloud, c.marked) << c.customFields;
  }
}

TEST_P(NbDecode, ErrorBodyKeepsAStringDetail) {
  struct Case {
    const char* body;
    std::optional<std::string> detail;
  } cases[] = {
      {R"({"detail":"Invalid v2 token"})", "Invalid v2 token"},
      {R"({"detail":"No Site matches the given query."})", "No Site matches the given query."},
      {R"({"site_id":["Select a valid choice."]})", std::nullopt},
      {R"({"detail":["a","b"]})", std::nullopt},
      {R"({"detail":null})", std::nullopt},
  };
  for (const auto& c : cases) {
    NbErrorBody e;
    ASSERT_TRUE(dec.decode(c.body, e)) << c.body;
    EXPECT_EQ(e.Detail, c.detail) << c.body;
  }
}

}  // namespace
}  // namespace skarnwell
