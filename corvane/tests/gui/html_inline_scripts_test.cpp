// Which bytes of a page the asset generator hashes as its inline scripts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../../tools/html_inline_scripts.hpp"

namespace {

// Runs inline_scripts on small pages and compares the script bodies it returns, in page order,
// with the expected bytes. A page without scripts succeeds with an empty list, while a page that
// ends inside a script or a tag fails and sets the error text.
struct InlineScriptCase {
  const char* what;
  std::string_view html;
  std::vector<std::string_view> scripts;
};

TEST(HtmlInlineScripts, TakesTheExactBytesOfScriptsWithoutSrc) {
  // The bodies have to match to the byte, line breaks and blanks included, because a hash over
  // trimmed text would be another hash. An empty script still counts as one entry, "".
  const InlineScriptCase cases[] = {
      {"no scripts", "<!doctype html><p>hi</p>", {}},
      {"body kept byte for byte", "<head>\n  <script>\n  a();\n  </script>\n</head>", {"\n  a();\n  "}},
      {"an empty script", "<script></script>", {""}},
      {"external and module scripts are not inline",
       "<script type=\"module\" crossorigin src=\"/assets/i.js\"></script><script src=x.js></script><script>b()</script>",
       {"b()"}},
      {"attribute names are whole words", "<script data-src=\"x\">c()</script><script srcset=1>d()</script>",
       {"c()", "d()"}},
      {"a '>' inside a quoted value doesn't end the tag", "<script data-x='a>b'>e()</script>", {"e()"}},
      {"tags in any case", "<SCRIPT>f()</Script >", {"f()"}},
      {"other closing tags inside the body", "<script>if (a </b) g(\"</div>\")</script>",
       {"if (a </b) g(\"</div>\")"}},
      {"a commented-out script is skipped", "<!-- <script>h()</script> --><script>i()</script>", {"i()"}},
      {"<scripts> is another element", "<scripts>j()</scripts>", {}},
      {"several scripts in order", "<script>1</script><p></p><script type=text/javascript>2</script>", {"1", "2"}},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto got = corvane::tools::inline_scripts(c.html, error);
    ASSERT_TRUE(got) << c.what << ": " << error;
    EXPECT_EQ(*got, c.scripts) << c.what;
  }
}

TEST(HtmlInlineScripts, CutPagesAreErrors) {
  // The pages end in the script's body, in the opening tag, inside a quoted value, and in the
  // closing tag before its '>'.
  for (const char* html : {"<script>a()", "<script", "<script type=\"module", "<script>a()</scr"}) {
    std::string error;
    EXPECT_FALSE(corvane::tools::inline_scripts(html, error)) << html;
    EXPECT_FALSE(error.empty()) << html;
  }
}

}  // namespace
