// The player services and the live-TV site. A player page plays the demo's film (made at build
// time beside the site) with the browser's own controls, full screen included, and shows the
// link it was asked to play, so whoever tries the program sees the whole way from the window
// to the service.

#include "tools/demo_site.h"

#include <cstdlib>
#include <vector>

#include "core/files.h"
#include "core/paths.h"
#include "text/charset.h"

namespace demo {

namespace {

constexpr std::string_view film_path = "/demo-film.webm";

// The film's bytes, read once; empty when the build made none.
const std::string& film() {
    static const std::string bytes = [] {
        std::vector<unsigned char> contents;
        if (!core::read_whole_file(core::run_directory_file("demo-film.webm"), contents))
            return std::string();
        return std::string(contents.begin(), contents.end());
    }();
    return bytes;
}

// A browser reads a film in pieces and seeks with "Range: bytes=FROM-TO", "bytes=FROM-" or
// "bytes=-LAST"; one range at a time is all it asks for. Anything else gets the whole film.
void send_film(const Request& request, Response& response) {
    const std::string& bytes = film();
    if (bytes.empty()) {
        send_page(response, "没有影片", "<h1>没有影片</h1><p>构建目录里没有 demo-film.webm。</p>", 404);
        return;
    }
    response.content_type = "video/webm";
    response.header_lines.push_back("Accept-Ranges: bytes");
    const std::string range = request.header("range");
    const size_t size = bytes.size();
    if (range.rfind("bytes=", 0) != 0 || range.find(',') != std::string::npos) {
        response.body = bytes;
        return;
    }
    const std::string bounds = range.substr(6);
    const size_t dash = bounds.find('-');
    const std::string first = bounds.substr(0, dash),
                      last = dash == std::string::npos ? "" : bounds.substr(dash + 1);
    const auto number = [](const std::string& digits, size_t& value) {
        if (digits.empty() || digits.size() > 15 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::strtoull(digits.c_str(), nullptr, 10);
        return true;
    };
    size_t from = 0, to = size - 1;
    bool valid = dash != std::string::npos;
    if (valid && first.empty()) {  // the last N bytes
        size_t count = 0;
        valid = number(last, count) && count > 0;
        if (valid) from = count >= size ? 0 : size - count;
    } else if (valid) {
        valid = number(first, from) && from < size;
        size_t end = 0;
        if (valid && !last.empty()) {
            valid = number(last, end) && end >= from;
            if (valid && end < to) to = end;
        }
    }
    if (!valid) {
        response.status = 416;
        response.body.clear();
        response.header_lines.push_back("Content-Range: bytes */" + std::to_string(size));
        return;
    }
    response.status = 206;
    response.header_lines.push_back("Content-Range: bytes " + std::to_string(from) + "-" +
                                    std::to_string(to) + "/" + std::to_string(size));
    response.body = bytes.substr(from, to - from + 1);
}

bool is_film(const Request& request) {
    const std::string target = request_target(request);
    return target.substr(0, target.find('?')) == film_path;
}

// The film with the player's usual controls; it starts on its own, as a player does once the
// user has asked it to play.
std::string video_html(std::string_view id, std::string_view extra_style = "") {
    std::string html = "<video id=\"";
    html += id;
    html += "\" src=\"";
    html += film_path;
    html +=
        "\" controls autoplay loop playsinline width=\"512\" height=\"288\" "
        "style=\"display:block;background:#000;border-radius:6px;";
    html += extra_style;
    html += "\"></video>";
    return html;
}

// The link as the player received it, and decoded as a service would read it: the browser
// sends typed text as UTF-8, the HD library encodes the GBK bytes itself.
std::string player_body(std::string_view service, const std::string& raw_link, bool gbk_escapes) {
    std::string body = "<h1>";
    body += service;
    body += "</h1><div style=\"display:flex;gap:24px;align-items:flex-start\">" + video_html("film") +
            "<div style=\"flex:1;min-width:0\"><p>★ 演示影片：测试图与提示音，六秒一轮。</p>"
            "<p>正在播放这个链接（原样收到）：</p><code>" +
            html_escape(raw_link) + "</code>";
    const std::string decoded = text::gbk_to_utf8(text::url_decode(raw_link, /*from_utf8=*/!gbk_escapes));
    if (decoded != raw_link) body += "<p>解码后：</p><code>" + html_escape(decoded) + "</code>";
    return body + "</div></div>";
}

}  // namespace

void cloud_player_pages(const Request& request, Response& response) {
    if (is_film(request)) return send_film(request, response);
    const std::string target = request_target(request);
    // "//uc_client/model/api.php?url=" from the play button, "/play.php?url=" from the
    // configured player that the result list uses.
    if (target.rfind("//uc_client/model/api.php", 0) == 0 ||
        target.rfind("/uc_client/model/api.php", 0) == 0 || target.rfind("/play.php", 0) == 0) {
        // The pane shows this page 47 pixels up, as it does the real service's header.
        send_page(
            response, "云点播",
            "<div style=\"margin:-28px -40px 24px;height:47px;background:rgba(255,255,255,.06);\"></div>" +
                player_body("云点播 演示播放器", raw_query_tail(request, "url"), false));
        return;
    }
    send_not_found(request, response);
}

void hd_player_pages(const Request& request, Response& response) {
    if (is_film(request)) return send_film(request, response);
    if (request_target(request).rfind("/api/play.jsp", 0) == 0) {
        send_page(response, "高清影库",
                  player_body("高清影库 演示播放器", raw_query_tail(request, "url"), true));
        return;
    }
    send_not_found(request, response);
}

void live_tv_pages(const Request& request, Response& response) {
    if (is_film(request)) return send_film(request, response);
    if (request_target(request).rfind("/images/img/100/", 0) != 0) {
        send_not_found(request, response);
        return;
    }
    // Every channel plays the film, each in a colour of its own; a click on a channel switches.
    std::string body =
        "<h1>电视直播</h1><div style=\"display:flex;gap:24px;align-items:flex-start\">" + video_html("tv") +
        "<div style=\"flex:1\"><p>正在播放：<b id=\"now\">星河一台</b></p><p>演示频道表：</p><p>";
    int hue = 0;
    for (const char* channel : {"星河一台", "银河新闻", "猎户座电影", "仙女座少儿", "天琴音乐", "北斗体育"}) {
        body += "<button class=\"channel\" data-hue=\"" + std::to_string(hue) +
                "\" style=\"margin:6px 10px 6px 0;padding:10px 18px;border-radius:10px;color:#e8ecff;"
                "font:inherit;cursor:pointer;background:rgba(90,108,255,.25);border:1px solid #9fe3ff;\">★ ";
        body += channel;
        body += "</button>";
        hue += 60;
    }
    body +=
        "</p></div></div><script>"
        "for (const b of document.querySelectorAll('.channel')) b.addEventListener('click', () => {"
        "  const tv = document.getElementById('tv');"
        "  tv.style.filter = 'hue-rotate(' + b.dataset.hue + 'deg)';"
        "  document.getElementById('now').textContent = b.textContent.replace('★ ', '');"
        "  tv.currentTime = 0; tv.play();"
        "});"
        "</script>";
    send_page(response, "电视直播", body);
}

}  // namespace demo
