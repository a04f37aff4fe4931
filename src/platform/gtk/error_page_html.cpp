/*
 * Builds the error page's text from a failure kind and an address, with no toolkit calls and no
 * state. The address enters the document twice, as visible text and inside the retry script, and
 * each place has its own escaping. The retry script is also available alone, so the button and the
 * shell reload in the same way.
 */
#include "platform/gtk/error_page_html.hpp"

#include <cstdio>

namespace quorin::platform::gtk {

namespace {

// Both pointers refer to string literals, so a returned value stays valid without owning anything.
struct Wording {
  const char* heading;
  const char* explanation;
};

constexpr char page_title[] = "无法打开页面";
constexpr char retry_label[] = "重试";
constexpr char address_label[] = "地址：";
constexpr char network_hint[] = "网络恢复后将自动重试。";

Wording wording(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::name_not_resolved:
      return {"找不到服务器", "无法解析服务器的域名。请检查网络连接和地址是否正确。"};
    case LoadFailure::connection_refused:
      return {"服务器拒绝了连接", "服务器没有接受连接，它可能暂时停止了服务。"};
    case LoadFailure::connection_reset:
      return {"连接被中断", "与服务器的连接被意外重置。"};
    case LoadFailure::timed_out:
      return {"连接超时", "服务器太久没有响应。"};
    case LoadFailure::tls:
      return {"无法建立安全连接", "服务器的安全证书无法验证，为保护您的数据，连接已停止。"};
    case LoadFailure::no_network:
      return {"网络不可用", "无法连接到网络。请检查网络连接。"};
    case LoadFailure::other:
      // Leaves the switch for the general text below, which also covers a value outside the
      // enumerators. With no default case, compilers can warn when a new kind is left out.
      break;
  }
  return {"无法连接到服务器", "连接服务器时出错。"};
}

// Works in one pass over the input, so the ampersand of a replacement is not escaped again. The
// quotes are covered too, which lets the result stand in a quoted attribute.
std::string html_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A JSON string literal that is also safe inside a script element.
std::string script_string(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and do not pass the < 0x20 test;
  // they are copied unchanged.
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20 || c == '<' || c == '>' || c == '&') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

const char* load_failure_text(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::name_not_resolved:
      return "the server's name could not be resolved";
    case LoadFailure::connection_refused:
      return "the connection was refused";
    case LoadFailure::connection_reset:
      return "the connection was reset";
    case LoadFailure::timed_out:
      return "the connection timed out";
    case LoadFailure::tls:
      return "the secure connection failed";
    case LoadFailure::no_network:
      return "the network is unreachable";
    case LoadFailure::other:
      break;
  }
  return "the server could not be reached";
}

std::string error_page_html(LoadFailure failure, std::string_view address) {
  const auto [heading, explanation] = wording(failure);
  std::string page = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>)";
  page += page_title;
  page += R"(</title><style>
  body { margin: 0; font: 15px/1.6 "Noto Sans CJK SC", "WenQuanYi Micro Hei", sans-serif; color: #1f2328; background: #f6f8fa; }
  main { max-width: 560px; margin: 96px auto; padding: 32px; background: #fff; border: 1px solid #d0d7de; border-radius: 8px; }
  h1 { font-size: 22px; margin: 0 0 12px; } .address { color: #57606a; word-break: break-all; }
  button { margin-top: 16px; font: inherit; padding: 6px 28px; border: 1px solid #1f6feb; border-radius: 6px; background: #1f6feb; color: #fff; }
</style></head><body><main><h1>)";
  page += heading;
  page += "</h1><p>";
  page += explanation;
  page += "</p><p class=\"address\">";
  page += address_label;
  // The address is the only part of the page that comes from outside these constants.
  page += html_text(address);
  page += "</p><p>";
  page += network_hint;
  page += "</p><button id=\"retry\" type=\"button\" autofocus>";
  page += retry_label;
  page += "</button></main><script>document.getElementById('retry').onclick = () => ";
  // Takes the raw address, not the HTML-escaped one: entities are not decoded inside a script
  // element, so an escaped ampersand would change the address that is loaded.
  page += error_page_retry_script(address);
  page += "</script></body></html>";
  return page;
}

std::string error_page_retry_script(std::string_view address) {
  return "location.replace(" + script_string(address) + ");";
}

}  // namespace quorin::platform::gtk
