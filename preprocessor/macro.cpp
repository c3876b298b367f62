// Macro table, #define, expansion and token pasting.
//
// The table maps names to records (headers define thousands: a lookup takes
// constant time). A body is stored with marker characters in place of
// parameters (#, ## and the macro's own name marked too). Expanding a call
// collects the arguments as written, builds the body's text with the
// arguments that # and ## need substituted (an empty one beside ## joins
// nothing), expands every other argument by itself (as if it were the rest of
// the input) and pushes the text as a new stream; the remaining parameter
// markers push their expanded argument as a stream of its own when the reader
// meets them, so it is rescanned where it stands. A macro is disabled while
// one of its expansions is being read; a name read then is painted with the
// no-expand prefix when it is collected into a text, so it never expands
// later, as C has it. Expansions nest on the stream stack without a bound
// of their own (a chain of object-like macros is as deep as it is long);
// arguments expanded by themselves nest on the program's stack as well, and
// at most mac_nest_limit deep.
// Records are never freed: a stream may still point at a replaced one.
#include "wren.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

static const wstr mac_no_text;      // an argument that is not there
static macro_rec *mac_chain_first;  // the macro that began the current nesting
static unsigned mac_drops;          // times pending expansions were dropped
static const int mac_nest_limit = 999; // arguments expanded inside one another
static int mac_arg_depth;           // arguments being expanded by themselves now
// longest expansion or pasted text: a bound on runaway input only, since
// tables of X-macros give bodies and expansions of hundreds of kilobytes
static const size_t mac_text_limit = (size_t)1 << 24;

// The table: open addressing with linear probing over a power-of-two array
// of slots, at most half full. A slot keeps the name's hash beside the
// record, so a probe compares names only when the hashes agree. Removal
// shifts the rest of the run back, so no slot is ever left as a gravestone.
// (Every identifier read is looked up: with tens of thousands of macros a
// lookup must cost one or two cache lines, not a walk of allocated nodes.)
struct mac_slot {
    uint32_t hash;
    macro_rec *m; // null: empty
};
static mac_slot *mac_slots;
static size_t mac_mask;  // slots - 1
static size_t mac_count; // records in the table

static uint32_t mac_hash(const wstr &name)
{
    uint32_t h = 2166136261u;
    for (wch c : name)
        h = (h ^ c) * 16777619u;
    return h ^ (h >> 15);
}

static void mac_grow()
{
    size_t old_size = mac_slots ? mac_mask + 1 : 0;
    mac_slot *old = mac_slots;
    size_t size = old_size ? old_size * 2 : 1024;
    mac_slots = (mac_slot *)xmalloc(size * sizeof(mac_slot)); // zero-filled: empty
    mac_mask = size - 1;
    for (size_t i = 0; i < old_size; i++) {
        if (!old[i].m)
            continue;
        size_t j = old[i].hash & mac_mask;
        while (mac_slots[j].m)
            j = (j + 1) & mac_mask;
        mac_slots[j] = old[i];
    }
    free(old);
}

// The slot holding the name, else the empty slot where it would go.
static mac_slot *mac_probe(const wstr &name, uint32_t h)
{
    size_t i = h & mac_mask;
    for (;;) {
        mac_slot *s = &mac_slots[i];
        if (!s->m || (s->hash == h && s->m->name == name))
            return s;
        i = (i + 1) & mac_mask;
    }
}

macro_rec *mac_find(const wstr &name)
{
    if (!mac_slots)
        return nullptr;
    return mac_probe(name, mac_hash(name))->m;
}

bool mac_undefine(const wstr &name)
{
    if (!mac_slots)
        return false;
    mac_slot *s = mac_probe(name, mac_hash(name));
    if (!s->m)
        return false;
    // Backward shift: a later record of the run moves into the hole when
    // its home slot does not lie between the hole and itself.
    size_t hole = s - mac_slots;
    size_t i = hole;
    for (;;) {
        i = (i + 1) & mac_mask;
        if (!mac_slots[i].m)
            break;
        size_t home = mac_slots[i].hash & mac_mask;
        if (((i - home) & mac_mask) >= ((i - hole) & mac_mask)) {
            mac_slots[hole] = mac_slots[i];
            hole = i;
        }
    }
    mac_slots[hole].m = nullptr;
    mac_count--;
    return true;
}

// Replaces any macro of the name with a new one without a body.
macro_rec *mac_define(const wstr &name)
{
    macro_rec *m = new macro_rec();
    m->name = name;
    if (!mac_slots || 2 * (mac_count + 1) > mac_mask + 1)
        mac_grow();
    uint32_t h = mac_hash(name);
    mac_slot *s = mac_probe(name, h);
    if (!s->m)
        mac_count++;
    s->hash = h;
    s->m = m;
    return m;
}

void mac_define_text(const char *name, const char *value)
{
    macro_rec *m = mac_define(alert_widen(name));
    m->body = alert_widen(value);
    m->has_body = true;
    m->nparams = MAC_OBJECT;
}

// __STDC__, __LINE__, __FILE__, __COUNTER__, __DATE__ and __TIME__, before
// the options.
void mac_make_predefined()
{
    mac_define_text("__STDC__", "1");
    mac_define(u"__LINE__")->nparams = MAC_LINE;
    mac_define(u"__FILE__")->nparams = MAC_FILE;
    mac_define(u"__COUNTER__")->nparams = MAC_COUNTER;
    time_t now = time(nullptr);
    std::string text = ctime(&now); // "Www Mmm dd hh:mm:ss yyyy\n"
    std::string date = "\"" + text.substr(4, 7) + text.substr(20, 4) + "\"";
    std::string clock = "\"" + text.substr(11, 8) + "\"";
    mac_define_text("__DATE__", date.c_str());
    mac_define_text("__TIME__", clock.c_str());
}

// The macro of an identifier just read, when it may expand now.
macro_rec *mac_lookup_enabled(const wstr &name)
{
    macro_rec *m = mac_find(name);
    return m && m->in_use == 0 ? m : nullptr;
}

// ---------------------------------------------------------------------------
// #define
// ---------------------------------------------------------------------------

static void mac_body_ident(wstr &body, const std::vector<wstr> &params, const wstr &self)
{
    for (size_t k = 0; k < params.size(); k++) {
        if (params[k] == in_name_buf) {
            body += (wch)(CH_PARAM + k);
            return;
        }
    }
    if (in_name_buf == self)
        body += CH_NOEXPAND;
    body += in_name_buf;
}

static void mac_trim_blank(wstr &body)
{
    while (!body.empty() && body.back() == ' ')
        body.pop_back();
}

// "..." as the last parameter, its first '.' read: the arguments from
// there on, commas and all, are __VA_ARGS__, or the parameter `name` that
// stands before the "..." (name...). False when it is malformed.
static bool mac_read_ellipsis(std::vector<wstr> &params, const wstr &name = u"__VA_ARGS__")
{
    for (int k = 0; k < 2; k++) {
        int c = in_getc();
        if (c != '.') {
            in_ungetc(c);
            return false;
        }
    }
    if (params.size() >= MAX_PARAMS)
        msg_report(148);
    params.push_back(name);
    int c = in_next_nonblank();
    if (c == ')')
        return true;
    in_ungetc(c);
    return false;
}

// Parameter list after "(": false when it is malformed (reported).
static bool mac_read_params(std::vector<wstr> &params, bool *variadic)
{
    int c = in_next_nonblank();
    if (c == ')')
        return true;
    for (;;) {
        if (c == '.') {
            *variadic = mac_read_ellipsis(params);
            if (!*variadic)
                msg_report(112);
            return *variadic;
        }
        if (in_class(c) != CC_IDENT) {
            msg_report(112);
            in_ungetc(c);
            return false;
        }
        in_read_ident(c);
        if (std::find(params.begin(), params.end(), in_name_buf) != params.end())
            msg_report(1853, alert_narrow(in_name_buf).c_str());
        c = in_next_nonblank();
        if (c == '.') {
            *variadic = mac_read_ellipsis(params, in_name_buf);
            if (!*variadic)
                msg_report(112);
            return *variadic;
        }
        if (params.size() >= MAX_PARAMS)
            msg_report(148);
        params.push_back(in_name_buf);
        if (c == ')')
            return true;
        if (c != ',') {
            msg_report(112);
            in_ungetc(c);
            return false;
        }
        c = in_next_nonblank();
    }
}

// Punctuators that ## may join to the token before them (<<=, ->, ##, ...).
static bool mac_pastes_punctuator(int c)
{
    switch (c) {
    case '+': case '-': case '*': case '/': case '%': case '&': case '|':
    case '^': case '=': case '<': case '>': case '!': case '#': case ':':
        return true;
    }
    return false;
}

// What follows "##" in a body: white space is skipped, then an identifier, a
// number or a punctuator joins the body; anything else is reported and copied.
// A ## that begins or ends the body has nothing to join and is reported.
static void mac_body_after_paste(wstr &body, const std::vector<wstr> &params, const wstr &self)
{
    mac_trim_blank(body);
    int c = in_next_nonblank();
    if (body.empty() || c == '\n' || c == CH_EOF) {
        msg_report(1852);
        in_ungetc(c);
        return;
    }
    body += CH_PASTE;
    if (in_class(c) == CC_IDENT) {
        in_read_ident(c);
        mac_body_ident(body, params, self);
    } else if (in_class(c) == CC_DIGIT) {
        in_copy_number(c, body); // one number: the x of 0x is no parameter
    } else if (mac_pastes_punctuator(c)) {
        body += (wch)c;
    } else {
        if (c >= 0x20 && c < 0x7F)
            msg_report(137, c);
        else
            msg_report(138, c);
        if (c == '\n' || c == CH_EOF)
            in_ungetc(c);
        else
            body += (wch)c;
    }
}

// The body up to the end of the line (the newline is left for the caller).
// '#' stringizes only in a function-like macro's body.
static wstr mac_read_body(const std::vector<wstr> &params, const wstr &self, bool function_like)
{
    wstr body;
    for (;;) {
        int c = in_getc();
        if (c == '\n' || c == CH_EOF) {
            in_ungetc(c);
            break;
        }
        int k = in_class(c);
        if (c == '#') {
            int d = in_getc();
            if (d == '#') {
                mac_body_after_paste(body, params, self);
                continue;
            }
            in_ungetc(d);
            if (!function_like) {
                body += (wch)c;
                continue;
            }
            in_ungetc(in_next_nonblank());
            body += CH_STRINGIZE;
        } else if (k == CC_IDENT) {
            in_read_ident(c);
            mac_body_ident(body, params, self);
        } else if (k == CC_DIGIT) {
            in_copy_number(c, body); // its letters are no parameters (0x##x)
        } else if (k == CC_QUOTE) {
            size_t start = body.size();
            in_copy_literal(c, body);
            if (body.size() - start < 2 || body.back() != (wch)c)
                msg_report(113);
        } else if (k == CC_WHITE || c == CH_ENDEXP) {
            if (c != CH_ENDEXP && !body.empty() && body.back() != ' ')
                body += ' ';
        } else if (c == '\\') {
            body += (wch)c;
            int d = in_getc();
            if (d == '\n' || d == CH_EOF)
                in_ungetc(d);
            else
                body += (wch)d;
        } else {
            body += (wch)c;
        }
    }
    mac_trim_blank(body);
    return body;
}

// #define: the line after the directive name.
void mac_do_define()
{
    int c = in_next_nonblank();
    if (in_class(c) != CC_IDENT) {
        msg_report(112);
        in_ungetc(c);
        return;
    }
    in_read_ident(c);
    wstr name = in_name_buf;
    macro_rec *m = mac_find(name);
    bool existed = m && m->in_use == 0;
    wstr old_body = existed ? m->body : wstr();
    bool old_has_body = existed && m->has_body;
    if (!existed)
        m = mac_define(name);
    std::vector<wstr> params;
    m->variadic = false;
    c = in_getc();
    if (c == '(') {
        if (!mac_read_params(params, &m->variadic)) {
            m->body.clear();
            m->has_body = true;
            m->nparams = (int)params.size();
            return;
        }
        m->nparams = (int)params.size();
    } else {
        in_ungetc(c);
        m->nparams = MAC_OBJECT;
    }
    wstr body = mac_read_body(params, name, m->nparams >= 0);
    if (existed && (!old_has_body || old_body != body))
        msg_report(111, alert_narrow(name).c_str());
    m->body = body;
    m->has_body = true;
}

// ---------------------------------------------------------------------------
// expansion
// ---------------------------------------------------------------------------

// Looks for the '(' of a call, passing white space, line ends and the ends
// of expansions. When there is none, what was passed is given back and false
// returned.
static bool mac_find_open_paren()
{
    bool passed_newline = false;
    bool passed_white = false;
    for (;;) {
        int c = in_getc();
        if (c == '(')
            return true;
        if (c == '\n') {
            passed_newline = true;
            out_marker_needed = true;
            continue;
        }
        if (in_class(c) == CC_WHITE || c == CH_ENDEXP) {
            passed_white = passed_white || c != CH_ENDEXP;
            continue;
        }
        in_ungetc(c);
        break;
    }
    wstr back;
    if (passed_newline)
        back += u'\n';
    else if (passed_white)
        back += u' ';
    if (!back.empty())
        in_push_text(std::move(back), IN_TEXT, u"");
    return false;
}

// A token joins a text being collected: after a blank where white space
// stood, after a boundary marker where it comes from another stream than the
// token before (so that the two never read as one token again).
struct mac_collector {
    wstr text;
    bool blank = false;       // white space since the last token
    bool boundary = false;    // an expansion boundary since the last token
    uint32_t source = 0;      // stream of the last character read

    // Notes what a character read says about the spacing; true when it is
    // white space or a marker, which the caller then passes.
    bool note(int c)
    {
        uint32_t s = in_top ? in_top->serial : 0;
        boundary = boundary || s != source;
        source = s;
        if (c == CH_ENDEXP || c == CH_PASTE) {
            boundary = true;
            return true;
        }
        if (c == '\n' || in_class(c) == CC_WHITE) {
            blank = true;
            return true;
        }
        return false;
    }

    void add(const wstr &tok)
    {
        if (!text.empty() && (blank || boundary))
            text += blank ? (wch)u' ' : (wch)CH_ENDEXP;
        text += tok;
        blank = boundary = false;
    }
};

// The token that starts with c (already read) into tok; false when it was
// consumed instead: a macro call expanded (TAKE_EXPAND) or a token joined by
// ## to the next one and pushed to be read again.
bool mac_take_token(int c, wstr &tok, int how)
{
    int k = in_class(c);
    tok.clear();
    if (k == CC_IDENT) {
        in_read_ident(c);
        tok = in_name_buf;
        // One lookup serves both: a failed expansion leaves the table alone.
        macro_rec *m = how & (TAKE_EXPAND | TAKE_PAINT) ? mac_find(tok) : nullptr;
        if ((how & TAKE_EXPAND) && m && m->in_use == 0 && mac_expand(m))
            return false;
        if ((how & TAKE_PAINT) && m && m->in_use > 0)
            tok.insert(tok.begin(), CH_NOEXPAND);
    } else if (k == CC_DIGIT || c == '.') {
        int d = in_getc();
        in_ungetc(d);
        if (k == CC_DIGIT || in_class(d) == CC_DIGIT)
            in_copy_number(c, tok);
        else
            tok = (wch)c;
    } else if (k == CC_QUOTE) {
        in_copy_literal(c, tok);
        return true;
    } else if (mac_pastes_punctuator(c)) {
        in_copy_punctuator(c, tok);
    } else {
        tok = (wch)c;
    }
    return !mac_try_paste(tok);
}

// The lines of a call's arguments read from a file may hold directives:
// they are obeyed as on any other line, and a group they skip gives no
// argument text. Reads from the start of a line to the first one that is
// neither a directive nor skipped.
static void mac_args_directives()
{
    for (;;) {
        int c = in_next_nonblank();
        if (c == '#') {
            in_directive = true;
            if (dir_handle() < 0)
                pp_copy_tokens();   // a #pragma line, written before the call's expansion
            in_directive = false;
        } else if (!dir_active && c != CH_EOF) {
            if (c != '\n')
                in_skip_line();
        } else {
            in_ungetc(c);
            return;
        }
    }
}

// Reads the arguments of a call, as written, up to the matching ')'. False
// at the end of the input (reported), which inside an argument expanded by
// itself is a call left open there.
static bool mac_read_args(macro_rec *m, std::vector<wstr> &args)
{
    int call_line = in_line_for_report();
    int depth = 0;
    mac_collector cur;
    cur.source = in_top ? in_top->serial : 0;
    for (;;) {
        int c = in_getc();
        if (c == CH_EOF) {
            if (in_top && in_top->kind == IN_ISOLATED)
                msg_report(1512, alert_narrow(m->name).c_str(), alert_narrow(in_top->name).c_str());
            else
                msg_report(116, call_line);
            return false;
        }
        if (c == '\n') {
            out_marker_needed = true;
            if (in_top_is_file())
                mac_args_directives();
        }
        if (cur.note(c))
            continue;
        // the commas of the variable arguments stay in __VA_ARGS__
        bool rest = m->variadic && (int)args.size() + 1 >= m->nparams;
        if ((c == ')' || (c == ',' && !rest)) && depth == 0) {
            if (c == ')' && args.empty() && cur.text.empty() && m->nparams == 0)
                return true;
            if (args.size() >= MAX_PARAMS)
                msg_report(151);
            args.push_back(cur.text);
            cur.text.clear();
            cur.blank = cur.boundary = false;
            if (c == ')')
                return true;
            continue;
        }
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        // A ## inside an expansion that is read as an argument joins here.
        wstr tok;
        if (mac_take_token(c, tok, TAKE_PAINT))
            cur.add(tok);
        else
            cur.boundary = true;
    }
}

// Argument text fully macro-expanded by itself, as if it were the rest of
// the input; false when a runaway nesting dropped the pending input.
static bool mac_expand_argument(macro_rec *m, wstr &arg, unsigned drops)
{
    in_push_text(arg, IN_ISOLATED, m->name);
    mac_collector out;
    out.source = in_top->serial;
    for (;;) {
        int c = in_getc();
        if (c == CH_EOF)
            break;
        if (out.note(c))
            continue;
        wstr tok;
        bool taken = mac_take_token(c, tok, TAKE_EXPAND | TAKE_PAINT);
        if (drops != mac_drops)
            return false; // the isolated stream is gone with the rest
        if (taken)
            out.add(tok);
        else
            out.boundary = true;
    }
    in_end_isolated();
    arg = out.text;
    return true;
}

// An argument in a string literal, markers dropped. Quotes and backslashes
// of the string literals and character constants in it are escaped; a
// backslash outside them stands for itself, as C has it.
static void mac_stringize(wstr &out, const wstr &arg)
{
    out += u'"';
    wch quote = 0; // the literal being copied
    for (size_t i = 0; i < arg.size(); i++) {
        wch c = arg[i];
        if (ch_is_marker(c))
            continue;
        if (!quote) {
            if (c == '"')
                out += u'\\';
            if (c == '"' || c == '\'')
                quote = c;
            out += c;
            continue;
        }
        if (c == '"' || c == '\\')
            out += u'\\';
        out += c;
        if (c == '\\' && i + 1 < arg.size()) {
            wch d = arg[++i];
            if (d == '"' || d == '\\')
                out += u'\\';
            out += d;
        } else if (c == quote) {
            quote = 0;
        }
    }
    out += u'"';
}

// The end of the literal that starts at b[i] (one past its closing quote).
static size_t mac_literal_end(const wstr &b, size_t i)
{
    wch quote = b[i++];
    while (i < b.size() && b[i] != quote)
        i += b[i] == '\\' ? 2 : 1;
    return std::min(i + 1, b.size());
}

// A variadic macro's body with each __VA_OPT__(content) replaced by its
// content where the call gave variable arguments of any token, by nothing
// where it gave none.
static wstr mac_va_opt(const wstr &b, bool va_given)
{
    static const wstr word = u"__VA_OPT__";
    wstr out;
    for (size_t i = 0; i < b.size();) {
        int k = in_class(b[i]);
        if (k == CC_QUOTE) {
            size_t end = mac_literal_end(b, i);
            out.append(b, i, end - i);
            i = end;
            continue;
        }
        if (k != CC_IDENT) {
            out += b[i++];
            continue;
        }
        size_t j = i;
        while (j < b.size() && in_is_ident_char(b[j]))
            j++;
        size_t open = j;
        while (open < b.size() && b[open] == ' ')
            open++;
        if (b.compare(i, j - i, word) != 0 || open == b.size() || b[open] != '(') {
            out.append(b, i, j - i);
            i = j;
            continue;
        }
        size_t close = open + 1;
        for (int depth = 1; close < b.size(); close++) {
            if (in_class(b[close]) == CC_QUOTE)
                close = mac_literal_end(b, close) - 1;
            else if (b[close] == '(')
                depth++;
            else if (b[close] == ')' && --depth == 0)
                break;
        }
        if (va_given)
            out.append(b, open + 1, close - open - 1);
        i = close + 1;
    }
    return out;
}

// The expansion text: the body with # and ## arguments substituted (as
// written). An empty argument beside ## leaves the other operand alone.
// plain receives true for each parameter that stays in the text, whose
// argument is to be expanded first.
static wstr mac_build_text(macro_rec *m, const std::vector<wstr> &args, std::vector<bool> &plain, bool va_omitted)
{
    wstr with_va_opt;
    bool va_opt = m->variadic && m->body.find(u"__VA_OPT__") != wstr::npos;
    if (va_opt) {
        const wstr &va = args.empty() ? mac_no_text : args.back();
        bool given = !va_omitted && std::any_of(va.begin(), va.end(), [](wch c) { return in_class(c) != CC_WHITE; });
        with_va_opt = mac_va_opt(m->body, given);
    }
    const wstr &b = va_opt ? with_va_opt : m->body;
    wstr out;
    plain.assign(args.size(), false);
    for (size_t i = 0; i < b.size(); i++) {
        wch c = b[i];
        if (c == CH_STRINGIZE) {
            wch d = i + 1 < b.size() ? b[i + 1] : 0;
            if (ch_is_param(d)) {
                unsigned k = d - CH_PARAM;
                mac_stringize(out, k < args.size() ? args[k] : mac_no_text);
            } else {
                msg_report(172);
                out += u'#';
                if (d)
                    out += d;
            }
            i++;
        } else if (ch_is_param(c)) {
            unsigned k = c - CH_PARAM;
            const wstr &arg = k < args.size() ? args[k] : mac_no_text;
            bool before_paste = i + 1 < b.size() && b[i + 1] == CH_PASTE;
            bool after_paste = i > 0 && b[i - 1] == CH_PASTE;
            // ", ## __VA_ARGS__": no paste; the comma goes when the call
            // gave no variable arguments (not even an empty one)
            if (after_paste && m->variadic && (int)k + 1 == m->nparams && out.size() >= 2 &&
                out.back() == CH_PASTE && out[out.size() - 2] == u',') {
                out.pop_back();
                after_paste = false;
                if (va_omitted) {
                    out.pop_back();
                    continue;
                }
            }
            if (!before_paste && !after_paste) {
                out += c;
                if (k < plain.size())
                    plain[k] = true;
            } else if (arg.empty()) {
                if (after_paste && !out.empty() && out.back() == CH_PASTE)
                    out.pop_back(); // x ## <empty>: x
                else if (before_paste)
                    i++;            // <empty> ## y: y
            } else {
                if (after_paste && arg[0] != CH_NOEXPAND && in_class(arg[0]) == CC_IDENT)
                    out += CH_NOEXPAND;
                out += arg;
            }
        } else {
            out += c;
        }
        if (out.size() > mac_text_limit)
            msg_report(153, alert_narrow(m->name).c_str());
    }
    return out;
}

static void mac_push_expansion(macro_rec *m, wstr &&text, std::vector<wstr> *args)
{
    in_push_text(std::move(text), IN_EXPANSION, m->name);
    in_top->macro = m;
    if (args)
        in_top->args = std::move(*args);
    m->in_use++;
}

// __FILE__, __LINE__ and __COUNTER__ (0, 1, 2... at each expansion, for
// names that must differ within a unit).
static bool mac_expand_builtin(macro_rec *m)
{
    static unsigned long counter;
    if (m->nparams == MAC_LINE || m->nparams == MAC_COUNTER) {
        unsigned long v = m->nparams == MAC_LINE ? (unsigned long)in_line_for_report() : counter++;
        mac_push_expansion(m, alert_widen(std::to_string(v).c_str()), nullptr);
        return true;
    }
    input_stream *f = in_file_stream();
    if (!f)
        return false;
    wstr text = u"\"";
    for (wch c : f->has_line_name ? f->line_name : f->name) {
        if (c == '\\')
            text += u'\\';
        text += c;
    }
    text += u'"';
    mac_push_expansion(m, std::move(text), nullptr);
    return true;
}

bool mac_expand(macro_rec *m)
{
    int c = in_getc();
    in_ungetc(c);
    if (c == CH_PASTE)
        return false;
    // Arguments expanded by themselves nest on the program's stack: their
    // depth is limited. The report names the source line the calls began
    // on, so the pending expansions are dropped first.
    if (in_expansion_depth == 0)
        mac_chain_first = m;
    if (mac_arg_depth + 1 >= mac_nest_limit) {
        std::string name = alert_narrow(m->name), first = alert_narrow(mac_chain_first->name);
        in_drop_to_file();
        mac_drops++;
        msg_report(1743, mac_nest_limit, name.c_str(), first.c_str());
        return false;
    }
    if (m->nparams <= MAC_LINE)
        return mac_expand_builtin(m);
    std::vector<wstr> args;
    bool va_omitted = false;   // a variadic macro's call gave no variable arguments
    if (m->nparams >= 0) {
        if (!mac_find_open_paren())
            return false;
        if (!mac_read_args(m, args))
            return true;
        va_omitted = m->variadic && (int)args.size() + 1 == m->nparams;
        if (va_omitted)
            args.emplace_back();
        if ((int)args.size() != m->nparams)
            msg_report(171, alert_narrow(m->name).c_str(), (int)args.size(), m->nparams);
    }
    std::vector<bool> plain;
    wstr text = mac_build_text(m, args, plain, va_omitted);
    unsigned drops = mac_drops;
    bool any_plain = false;
    for (size_t k = 0; k < plain.size(); k++)
        if (plain[k]) {
            any_plain = true;
            mac_arg_depth++;
            bool kept = mac_expand_argument(m, args[k], drops);
            mac_arg_depth--;
            if (!kept)
                return true; // dropped with the rest of the pending input
        }
    mac_push_expansion(m, std::move(text), any_plain ? &args : nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// token pasting at read time
// ---------------------------------------------------------------------------

static wstr mac_strip_noexpand(const wstr &s)
{
    wstr out;
    for (wch c : s)
        if (c != CH_NOEXPAND)
            out += c;
    return out;
}

// Whether a pasted text is one preprocessing token, as ## must make: a
// name, a number (a sign going on after any e or p), a literal closed at its
// end, or one punctuator.
static bool mac_is_one_token(const wstr &t)
{
    size_t i = 1, n = t.size();
    int k = in_class(t[0]);
    if (k == CC_IDENT && !(n > 1 && t[0] == 'L' && in_class(t[1]) == CC_QUOTE)) {
        while (i < n && in_is_ident_char(t[i]))
            i++;
    } else if (k == CC_DIGIT || (t[0] == '.' && n > 1 && in_class(t[1]) == CC_DIGIT)) {
        while (i < n && (in_is_ident_char(t[i]) || t[i] == '.' ||
                         ((t[i] == '+' || t[i] == '-') && strchr("eEpP", (char)t[i - 1]))))
            i++;
    } else if (k == CC_QUOTE || k == CC_IDENT) {   // 'c', "s", L'c', L"s"
        i = k == CC_IDENT ? 2 : 1;
        wch quote = t[i - 1];
        while (i < n && t[i] != quote)
            i += t[i] == '\\' ? 2 : 1;
        i++;
    } else {
        char tok[4] = {(char)t[0]};
        while (i < n && i < 3 && in_punctuator_grows(tok, i, t[i]))
            tok[i] = (char)t[i], i++;
    }
    return i == n;
}

// After a token: when a paste marker follows, joins the token with the next
// one (taken as written, never expanded) and pushes the result to be read
// again (true). Two tokens that make no one token together are reported
// and stay two (// or /* so made would start a comment).
bool mac_try_paste(wstr &token)
{
    int c = in_getc();
    if (c != CH_PASTE) {
        in_ungetc(c);
        return false;
    }
    do
        c = in_getc_nomarkers();
    while (in_class(c) == CC_WHITE);
    int k = in_class(c);
    wstr next;
    if (k == CC_IDENT) {
        in_read_ident(c);
        next = in_name_buf;
    } else if (k == CC_DIGIT) {
        in_copy_number(c, next);
    } else if (mac_pastes_punctuator(c)) {
        in_copy_punctuator(c, next);
    } else if (k == CC_QUOTE && mac_strip_noexpand(token) == u"L") {
        in_copy_literal(c, next);   // L ## "text" is the wide literal L"text"
    } else {
        msg_report(169, c);
        in_ungetc(c);
        return false;
    }
    wstr joined = mac_strip_noexpand(token) + mac_strip_noexpand(next);
    if (joined.size() > mac_text_limit)
        msg_report(155, alert_narrow(token).c_str());
    if (!mac_is_one_token(joined)) {
        msg_report(1851, alert_narrow(mac_strip_noexpand(token)).c_str(), alert_narrow(next).c_str());
        joined = token + u' ' + next;
    }
    in_push_text(std::move(joined), IN_TEXT, in_top ? in_top->name : wstr());
    return true;
}
