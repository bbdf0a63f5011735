// SPDX-License-Identifier: Apache-2.0
// The command table, the global options and the exit statuses: the one
// place the usage, each command's help, the man page and the completion are
// made from.
#include <cstring>
#include "cli/CommandFns.h"
#include "cli/Commands.h"

namespace {

// Built from the key definitions before the table that points into it.
const std::string g_strRangeHelp = "the ISP's default and allowed values (" + ctlRangedKeysText() + " answer)";
// Static objects of one source file are initialised in the order they are defined, so this text
// and the one above have to stay ahead of g_arrCommands, which keeps their c_str() pointers. Moved
// below the table, they would be read before they are built. Both strings are const, so the
// pointers stay good once taken. ctlRangedKeysText runs here before main, so it may not lean on a
// static object of another source file that needs code to set it up.
const std::string g_strRangeDetail =
    "The controller answers for " + ctlRangedKeysText() +
    " only; the ISP's ranges of other settings (768, the white balance mode, in the simulator) trim the "
    "style's menu items instead, which list --menus shows. Without KEY all are listed, and one the ISP lists "
    "no range for is told without failing; a KEY named that has no range gives exit status 1.";

const char* const NO_OPTIONS = "";
// For the column of literal words a command understands, separated by single spaces; lens, schemes
// and users fill it with their own. It is a separate column from the writing words, which name
// just those words that change something: schemes knows five words, and two of them write.
const char* const NO_WORDS = "";
// Shared by set and set-params, so a change here reaches both. The layout matters to
// ctlCommandOptions: one option a line, a tab between the option and its description, a newline
// between options but none needed after the last. This text gives --no-record and --force. A
// newline inside a description would make the rest of that description count as another option.
const char* const SET_OPTIONS =
    "--no-record\tsend the values without recording them in the current scheme\n"
    "--force\tsend the values as given, unchecked (numbers no key has too), for ISP experiments";

// The row with a null name ends the table, so new rows go above it; the lookups stop there and
// know no other length. users, demo, shell and help have a null function, which a caller has to
// test before calling through the row. A row marked CtlWrites::Words needs its writing words in
// the next column, since with null there ctlCommandWrites answers false for whatever arguments it
// gets. Adjacent string literals join, so a comma lost between the help text and the example
// merges the two columns.
const CtlCommand g_arrCommands[] = {
    {"status", "", "controller, machine, module, current scheme, unsaved changes and flags", cmdStatus,
     CtlWrites::Never, nullptr, true, NO_OPTIONS, NO_WORDS,
     "The work folder, the machine and module the controller runs for, the channel, the current scheme and "
     "mode, and the keys whose value differs from the current scheme's file (unsaved: gone at the next run "
     "unless flushed).",
     "sensorctl status"},
    {"list", "[--menus] [--table] [--all] [FILTER]", "keys: type, min/max/step, default, value, flags (-l, -L)",
     cmdList, CtlWrites::Never, nullptr, false,
     "--menus\tthe menu items beneath each key, the current one marked *\n"
     "--table\tadd the keys of the key table that the style does not list\n"
     "--all\tthe status, every key with its items, and the schemes side by side",
     NO_WORDS,
     "One line a key of the UI style: short name, number, type (range, menu, switch, action, stored-only, "
     "read-only), min, max, step, default (the factory scheme), value (the current scheme), flags and the "
     "style's tab and name. FILTER is a key number or part of a key's name, UI name or tab.\n\n"
     "Flags: day-night, channel2-only, lens-lock, wdr-hidden, beaway-hidden, trimmed (the ISP's range removed "
     "items or moved the value), no-limits, not-on-camera (this camera lacks the key: setting it is refused), "
     "inactive (the key has no effect now, from the key it depends on), not-in-style.",
     "sensorctl list --menus exposure"},
    {"keys", "[FILTER]", "the key table: ISP command, handler, value, allowed items", cmdKeys, CtlWrites::Never,
     nullptr, false, NO_OPTIONS, NO_WORDS,
     "One line per key of the key table: number, name, ISP command, handler, value and the items the current "
     "UI style allows. Keys outside the style show - as value.",
     "sensorctl keys shutter"},
    {"get", "KEY...", "values of keys (34, KEY_BRIGHTNESS, brightness or Brightness)", cmdGet, CtlWrites::Never,
     nullptr, true, NO_OPTIONS, NO_WORDS,
     "Values of keys, from the current scheme, a menu value with its item's name. An unknown key is refused; "
     "a key the schemes do not store (an action such as 17) is asked of the ISP.",
     "sensorctl get brightness wb_mode"},
    {"set", "[--no-record] [--force] KEY=VALUE...", "check and apply values (menu items by name)", cmdSet,
     CtlWrites::Always, nullptr, true, SET_OPTIONS, NO_WORDS,
     "Checks every value against what the key accepts (range and step, menu items as the ISP left them, "
     "read-only keys, keys the camera lacks), then applies them, recorded in the current scheme. A menu value "
     "may be the item's name (wb_mode=Indoor). A refused value sends nothing.\n\n"
     "The values are not stored: flush writes them to the scheme's file, else the next run starts from the "
     "file again (a line on standard error says so).",
     "sensorctl set brightness=60 wb_mode=Indoor + flush"},
    {"set-params", "[--no-record] [--force] STRING", "check and apply a parameter string (34,60)(2337,40)",
     cmdSetParams, CtlWrites::Always, nullptr, false, SET_OPTIONS, NO_WORDS,
     "Checks and applies a parameter string such as (34,60)(2337,40), as set does. The output of params is "
     "accepted back unchanged.",
     "sensorctl set-params '(34,60)(2337,40)' + flush"},
    {"params", "[IDLIST]", "the current scheme, or the keys of an ID list (34,2337)", cmdParams, CtlWrites::Never,
     nullptr, false, NO_OPTIONS, NO_WORDS,
     "The current scheme as a parameter string, or the keys of an ID list, key numbers in parentheses: "
     "(34,2337). A number no key has is refused; a key named twice is listed once.",
     "sensorctl params '(34,2337)'"},
    {"flush", "", "write the current scheme to its file", cmdFlush, CtlWrites::Always, nullptr, true, NO_OPTIONS,
     NO_WORDS,
     "Writes the current scheme's values to its file, so a later run finds them. The factory scheme is never "
     "written.",
     "sensorctl set brightness=60 + flush"},
    {"restore", "KEY|ae", "send a stored value again (ae: exposure, focus mode)", cmdRestore, CtlWrites::Always,
     nullptr, true, NO_OPTIONS, NO_WORDS,
     "Sends the current scheme's value of a key to the ISP again. ae sends the exposure mode, then the focus "
     "mode, and fails where the schemes hold no focus mode, as with a fixed lens.",
     "sensorctl restore brightness"},
    {"discard", "", "drop unsaved changes: apply the scheme's file again", cmdDiscard, CtlWrites::Always, nullptr, true,
     NO_OPTIONS, NO_WORDS,
     "Applies the current scheme's file again, dropping the changes not flushed. Refused when nothing differs "
     "from the file, or in the factory scheme.",
     "sensorctl set brightness=70 + discard"},
    {"factory-reset", "", "factory values applied, every scheme file rewritten", cmdFactoryReset, CtlWrites::Always,
     nullptr, false, NO_OPTIONS, NO_WORDS, "Applies the factory values and rewrites every scheme file with them.",
     "sensorctl factory-reset"},
    {"scheme", "[N]", "show or select the scheme (the last is the factory one)", cmdScheme, CtlWrites::WithArgs,
     nullptr, true, NO_OPTIONS, NO_WORDS,
     "Shows the current scheme, or selects scheme N and applies its values. The choice is not stored: at "
     "every start the controller picks the scheme from the scheme mode (KEY_SCHEME_MODE, kept in scheme 0) "
     "and the clock or the day/night state, and says so after the change.",
     "sensorctl scheme 1"},
    {"schemes", "[show|export N FILE|import N FILE|diff A B|copy A B]", "whole schemes: side by side, files, presets",
     cmdSchemes, CtlWrites::Words, "import copy", true, "--force\timport: take the values unchecked",
     "show export import diff copy",
     "show (the default) prints every stored key with its value in each user scheme and the factory scheme. "
     "export writes scheme N (a user scheme or factory) to FILE (- for standard output) as one parameter "
     "string, or as JSON with --json. import reads FILE (- for standard input; a parameter string or JSON, "
     "at most 64 KiB of UTF-8 text, a regular file) into user scheme N and its file: it must fit the factory "
     "layout (every stored key once, no other key) and every value must be acceptable; a document of "
     "another scheme goes in, and a note says whose it was. diff prints the keys whose values differ between A and B. "
     "copy puts scheme A "
     "(or factory) into user scheme B and its file.\n\n"
     "import and copy write the scheme's file at once: nothing is left unsaved. The current scheme is also "
     "applied to the ISP.",
     "sensorctl schemes export 0 day.txt + schemes import 2 day.txt"},
    {"mode", "[0|1]", "show or set the mode (1: automatic scheme switching)", cmdMode, CtlWrites::WithArgs, nullptr,
     false, NO_OPTIONS, NO_WORDS,
     "Shows or sets automatic switching by the sensor thread. It is not stored: every start switches "
     "automatically again when the scheme mode (KEY_SCHEME_MODE, kept in scheme 0 and stored with flush) "
     "asks for it.",
     "sensorctl set scheme_mode=DayNight + mode 1 + pass"},
    {"pass", "[N]", "run N sensor passes now (default 1)", cmdPass, CtlWrites::Never, nullptr, false, NO_OPTIONS,
     NO_WORDS, "Runs N passes of the sensor thread now, without its one-second wait (1 to 1000).",
     "sensorctl sim-dn night + pass"},
    {"daynight", "", "the day/night state the ISP reports", cmdDayNight, CtlWrites::Never, nullptr, false, NO_OPTIONS,
     NO_WORDS, "The day/night state the ISP reports (0 day, 1 night).", "sensorctl daynight"},
    {"style", "[TAB]", "the UI style text as the UI gets it now, or one tab", cmdStyle, CtlWrites::Never, nullptr,
     false, NO_OPTIONS, NO_WORDS,
     "The UI style text as the UI gets it now (XML), or the tab element with that key; with --json its "
     "metadata (tabs, settings, size).",
     "sensorctl style > ui.xml"},
    {"range", "[KEY...]", g_strRangeHelp.c_str(), cmdRange, CtlWrites::Never, nullptr, true, NO_OPTIONS, NO_WORDS,
     g_strRangeDetail.c_str(), "sensorctl range max_shutter"},
    {"lens", "ACTION", "focus-far focus-near iris-up iris-down zoom-in zoom-out", cmdLens, CtlWrites::Always, nullptr,
     false, NO_OPTIONS, "focus-far focus-near iris-up iris-down zoom-in zoom-out",
     "One step of the motorised lens. On a fixed lens (no zoom in the style) a zoom or focus step does "
     "nothing, and the tool says so.",
     "sensorctl lens zoom-in + zoom"},
    {"zoom", "[POSITION]", "show (with the zoom value) or set the zoom position", cmdZoom, CtlWrites::WithArgs, nullptr,
     false, NO_OPTIONS, NO_WORDS,
     "Shows the zoom position with its zoom value, or moves the lens to POSITION, which must lie within the "
     "lens table.",
     "sensorctl zoom 24576"},
    {"focus", "[POSITION]", "show or set the focus position", cmdFocus, CtlWrites::WithArgs, nullptr, false, NO_OPTIONS,
     NO_WORDS, "Shows the focus position, or moves the focus to POSITION.", "sensorctl focus 300"},
    {"focus-mode", "[MODE]", "show or set the focus mode", cmdFocusMode, CtlWrites::WithArgs, nullptr, false,
     NO_OPTIONS, NO_WORDS, "Shows or sets the focus mode.", "sensorctl focus-mode 1"},
    {"version", "", "the camera version text", cmdVersion, CtlWrites::Never, nullptr, false, NO_OPTIONS, NO_WORDS,
     "The camera version text the controller reports.", "sensorctl version"},
    {"snapshot", "FILE.jpg|- [--scheme N] [--size WxH]", "the camera's picture now as JPEG (or a scheme's)",
     cmdSnapshot, CtlWrites::Never, nullptr, false,
     "--scheme N\tthe picture with scheme N's values (N or factory); the current scheme is selected again after\n"
     "--size WxH\tabout this many pixels (16 to 1920 a side; default 1280x720)",
     NO_WORDS,
     "The camera's picture now as a JPEG file (- writes it to standard output), from the platform's still "
     "pictures: over the simulator the test scene rendered through what the simulated ISP holds "
     "(docs/simulator.md), so unsaved changes show. A platform without still pictures refuses it.",
     "sensorctl set brightness=70 + snapshot bright.jpg"},
    {"sim-dn", "STATE", "simulator: the day/night state (day or 0, night or 1)", cmdSimDayNight, CtlWrites::Never,
     nullptr, false, NO_OPTIONS, "day night",
     "Simulator: the day/night state the ISP reports from now on: day or 0, night or 1 (a number from 0).",
     "sensorctl set scheme_mode=DayNight + sim-dn night + pass"},
    {"sim-clock", "HH:MM[:SS]|real", "simulator: fix the clock, or back to the real one", cmdSimClock, CtlWrites::Never,
     nullptr, false, NO_OPTIONS, "real", "Simulator: fixes the clock, or back to the real one.",
     "sensorctl sim-clock 12:00 + pass"},
    {"sim-range", "CMD DEFAULT ITEM[,ITEM...]", "simulator: a range the ISP reports", cmdSimRange, CtlWrites::Never,
     nullptr, false, NO_OPTIONS, NO_WORDS,
     "Simulator: adds or replaces a range the ISP reports for the rest of the run (items 1,2,5 or 0..10, at "
     "most 64). The factory scheme was derived at the start, so it changes style, keys and range, not the "
     "stored values.",
     "sensorctl sim-range 49 5 0..8 + range 49"},
    {"simulate",
     "[--from T] [--to T] [--step S] [--mode M] [--auto on|off] [--dn-profile FILE] [--svg FILE] [--csv|--json]",
     "a simulated day: the scheme switches (see docs/web-console.md)", cmdSimulate, CtlWrites::Never, nullptr, false,
     "--from T\tstart of the simulated time (HH:MM, default 00:00)\n"
     "--to T\tend of the simulated time (HH:MM, default 24:00)\n"
     "--step S\tsimulated time between passes (30s, 10m, 1h)\n"
     "--mode M\tthe scheme mode for the day: normal, schedule, daynight or 0..2\n"
     "--auto on|off\tautomatic switching during the day\n"
     "--dn-profile FILE\tthe day/night state over the day (- for standard input)\n"
     "--svg FILE\talso write the timeline as SVG\n"
     "--csv\tone line a step, comma-separated\n"
     "--json\tthe day as one JSON document",
     NO_WORDS,
     "A simulated day over the controller: the scheme switches over simulated time and what each sent, as "
     "text, CSV, JSON or an SVG timeline. The stored schemes are left as they were.",
     "sensorctl simulate --mode daynight --step 1h"},
    {"serve", "[--port N] [--listen ADDR] [--login] [--cert F --key F] [--onvif [--discovery P]]",
     "the web console (default 127.0.0.1:8080; Ctrl-C stops it); ONVIF under /onvif/", cmdServe, CtlWrites::Always,
     nullptr, false,
     "--port N\tthe TCP port (default 8080; 0 picks a free one)\n"
     "--listen ADDR\tthe address (default 127.0.0.1; any other address needs logins)\n"
     "--login\tlogins also on the loopback\n"
     "--cert F\tHTTPS: the PEM certificate (with --key)\n"
     "--key F\tHTTPS: the PEM private key (with --cert)\n"
     "--onvif\talso ONVIF's Device, Media, Imaging and Event services under /onvif/\n"
     "--discovery P\tanswer WS-Discovery probes on UDP port P (3702 is the standard one)",
     NO_WORDS,
     "The web console over HTTP (HTTPS with --cert and --key). On the loopback it is open unless --login is "
     "given; on any other address every request logs in (HTTP Digest) as a user of the work folder's users "
     "file, and the console does not start without an administrator. See docs/web-console.md and "
     "docs/onvif.md.\n\n"
     "Ctrl-C (SIGINT) or SIGTERM stops it at once and names the keys whose changes were not flushed.",
     "sensorctl serve --port 8080"},
    {"users", "list|add NAME LEVEL|remove NAME|passwd NAME",
     "the console's users (levels administrator, operator, user)", nullptr, CtlWrites::Words, "add remove passwd",
     false, NO_OPTIONS, "list add remove passwd",
     "The console's users, in the work folder's /mnt/mtd/code/config_file/users.json (mode 0600). LEVEL is "
     "administrator (everything, users included), operator (set values, schemes, the lens) or user (read "
     "only). The password of add and passwd is read from the terminal without echo (asked twice), or as the "
     "first line of standard input; never from the command line. users runs alone, without a controller; "
     "--json lists names and levels (never passwords).",
     "sensorctl users add admin administrator"},
    {"demo", "", "scripted demonstration in a fresh work folder", nullptr, CtlWrites::Always, nullptr, false,
     NO_OPTIONS, NO_WORDS,
     "The scripted demonstration: first run, a flushed value found again, day/night and time-window switches, "
     "the trimmed style, a factory reset. --root must name a new or empty folder; without it a temporary one "
     "is used and removed.",
     "sensorctl demo"},
    {"shell", "[SCRIPT]", "commands from standard input, one a line", nullptr, CtlWrites::Always, nullptr, false,
     NO_OPTIONS, NO_WORDS,
     "Commands one a line, on one controller whose sensor thread runs. At a terminal the line is edited with "
     "libedit (history in $SENSORCTL_HISTORY or ~/.sensorctl_history, Tab completes commands, keys and menu "
     "items), and the prompt shows the unsaved changes (sensorctl*>). From a script or a pipe an error names "
     "the line. # starts a comment; quit, exit or the end of the input ends it.\n\n"
     "Ctrl-C (SIGINT) or SIGTERM ends it at once and names the keys whose changes were not flushed.",
     "sensorctl --instant shell night.txt"},
    {"help", "[COMMAND]", "this text, or the help of one command", nullptr, CtlWrites::Never, nullptr, false,
     NO_OPTIONS, NO_WORDS,
     "Without a command: the options, the commands and the simulated ISP ranges. With one: its help, the same "
     "as COMMAND --help.",
     "sensorctl help set"},
    {nullptr, nullptr, nullptr, nullptr, CtlWrites::Never, nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

// Columns are the name, a second spelling or null, the placeholder of the value or null for an
// option that stands alone, and the description. -l and -L are rows of their own and not second
// spellings, because each stands for a form of list and not for another option. The row with a
// null name ends the table.
const CtlOption g_arrOptions[] = {
    {"--root", nullptr, "DIR", "work folder, the simulated file-system root"},
    {"--seed", nullptr, "DIR", "copy this flash tree into the work folder first"},
    {"--channel", nullptr, "N", "camera channel, 1 to 4 (default 1)"},
    {"--device-type", nullptr, "N", "write deviceType=N into the work folder's machineinfo.ini first"},
    {"--debug", nullptr, "LEVEL", "write LEVEL into the work folder's debug switch file first"},
    {"--clock", nullptr, "HH:MM", "fix the simulated clock (default: the real clock)"},
    {"--dn", nullptr, "STATE", "the ISP's day/night state before the controller starts"},
    {"--console", nullptr, "URL", "send the commands to the web console running at URL"},
    {"--instant", nullptr, nullptr, "shell: instant waits and manual passes (for scripted input)"},
    {"--json", nullptr, nullptr, "data commands print JSON"},
    {"-l", nullptr, nullptr, "the same as the command list"},
    {"-L", nullptr, nullptr, "the same as list --menus"},
    {"--all", nullptr, nullptr, "the same as list --all"},
    {"--quiet", "-q", nullptr, "do not show what the ISP and the video module received"},
    {"--verbose", "-v", nullptr, "show all they received, and the library's console lines"},
    {"--version", nullptr, nullptr, "the tool's version"},
    {"--help", "-h", nullptr, "the usage; after a command, that command's help"},
    {nullptr, nullptr, nullptr, nullptr},
};

// The last row has a null text, which marks the end; each row above it has one. The codes are the
// CTL_ constants and not bare numbers, so the printed list follows them when a value changes, but
// a newly added constant is not listed until it gets a row here.
const CtlExitStatus g_arrExits[] = {
    {CTL_OK, "success"},
    {CTL_FAILED,
     "failed: the library, the ISP, a file or the console failed the operation (a bad time window on flush, "
     "no range for a key, a console that cannot be reached)"},
    {CTL_USAGE, "bad usage: unknown command or option, wrong arguments, a missing seed folder or work-folder parent"},
    {CTL_REFUSED,
     "refused: a value the key does not take, an unknown key, a scheme file that does not fit the schemes or "
     "is too large; nothing of the chain was sent"},
    {CTL_FOLDER,
     "work folder not writable: its lock cannot be taken (a read-only folder, something other than a file at "
     "the lock's path): a command that would change it did not run"},
    {-1, nullptr},
};

}  // namespace

// Hands out the first row without a count: a caller steps on until szName is null. The rows are
// static, so the pointer stays valid while the program runs and is not to be freed. Part of the
// table is filled in by code before main, so the static initialiser of another source file may
// still find it empty.
const CtlCommand* ctlCommands() { return g_arrCommands; }

// The whole name has to match, upper and lower case told apart: "set" finds set and not
// set-params, and a shortened "sche" finds nothing. Were two rows to carry one name, the first
// would hide the second. The result is null for an unknown name, which the caller has to check.
const CtlCommand* findCtlCommand(const std::string& p_strName) {
    // The null test comes before the comparison below for a reason besides ending the loop:
    // comparing a std::string with a null pointer is undefined.
    for (const CtlCommand* p = g_arrCommands; p->szName; ++p) {
        if (p_strName == p->szName) return p;
    }
    return nullptr;
}

// Ends at a null name, like the command table. A reader also has to expect null in the alias and
// in the value placeholder of ordinary rows: --root has no alias, --quiet takes no value, --json
// has neither.
const CtlOption* ctlGlobalOptions() { return g_arrOptions; }

// Either spelling gives the same row, so a caller can go by szName afterwards: "-q" and "--quiet"
// both return the row named --quiet. The word has to match in full, so one with its value
// attached, as in "--root=DIR", gives null. Options that belong to a single command, such as
// --force, are not here; ctlCommandTakes answers for those.
const CtlOption* findCtlOption(const std::string& p_strName) {
    for (const CtlOption* p = g_arrOptions; p->szName; ++p) {
        // The alias is tested for null first because most rows have none, and a std::string may
        // not be compared with a null pointer.
        if (p_strName == p->szName || (p->szAlias && p_strName == p->szAlias)) return p;
    }
    return nullptr;
}

// Walk it until the text is null. The closing row's code of -1 is a filler and not a status to
// print.
const CtlExitStatus* ctlExitStatuses() { return g_arrExits; }

namespace {

// Splits on spaces alone, so a tab or a newline would stay inside a word. "import copy" gives
// "import" and "copy". A null text gives no words, which lets ctlCommandWrites pass a row's column
// without testing it.
std::vector<std::string> wordsOf(const char* p_szText) {
    std::vector<std::string> vecOut;
    std::string strWord;
    // The loop has no end condition on purpose: the closing NUL has to pass through the body once,
    // as it ends the last word just as a space does. Stopping the loop at the NUL would lose
    // "copy" from "import copy".
    for (const char* p = p_szText ? p_szText : "";; ++p) {
        if (*p && *p != ' ') {
            strWord += *p;
            continue;
        }
        // Reached at a space or at the end of the text. The test drops the empty words that
        // leading, doubled or trailing spaces would otherwise add.
        if (!strWord.empty()) vecOut.push_back(strWord);
        strWord.clear();
        // Has to come after the last word is stored and before the loop's ++p, which would step
        // past the end of the text.
        if (!*p) break;
    }
    return vecOut;
}

}  // namespace

// Takes the bare option names out of the row's help text, so the names a command accepts and the
// ones its help shows come from one string. "--from T\tstart of the simulated time" gives
// "--from": placeholder and description are both cut off. The names come in the order of the text.
std::vector<std::string> ctlCommandOptions(const CtlCommand& p_stCmd) {
    std::vector<std::string> vecOut;
    // The closing row of the table has null here; it is read as a text without options.
    const char* p = p_stCmd.szOptions ? p_stCmd.szOptions : "";
    while (*p) {
        const char* pEnd = std::strchr(p, '\n');
        // The last line has no newline after it, so its length runs to the end of the text.
        std::string strLine(p, pEnd ? static_cast<size_t>(pEnd - p) : std::strlen(p));
        // Whichever comes first ends the name: the space before a placeholder, as in "--size WxH",
        // or the tab before the description, as in "--force". With neither, find_first_of gives
        // npos and substr keeps the whole line.
        size_t nEnd = strLine.find_first_of(" \t");
        vecOut.push_back(strLine.substr(0, nEnd));
        if (!pEnd) break;
        // Steps over the newline. Should the text end with one, p now stands on the closing NUL
        // and the loop ends without adding an empty name. An empty line in the middle would add
        // one.
        p = pEnd + 1;
    }
    return vecOut;
}

// Knows just the command's own options, not the global ones: "--json" is true for simulate, whose
// row lists it, and false for set, although the global table has it. The word must be the bare
// name without a value.
bool ctlCommandTakes(const CtlCommand& p_stCmd, const std::string& p_strWord) {
    for (const std::string& str : ctlCommandOptions(p_stCmd))
        if (str == p_strWord) return true;
    return false;
}

// Tells from the row and the arguments whether this call counts as one that changes something; it
// does not look at whether the arguments are valid. p_vecArgs must not hold the command's own
// name, since for a WithArgs command such as scheme that name would itself count as an argument
// and the answer would be true each time.
bool ctlCommandWrites(const CtlCommand& p_stCmd, const std::vector<std::string>& p_vecArgs) {
    switch (p_stCmd.eWrites) {
    case CtlWrites::Never: return false;
    case CtlWrites::Always: return true;
    case CtlWrites::WithArgs:
        // Any argument besides --json asks for a change: "scheme --json" still only shows, "scheme
        // 1" selects. A malformed one, as in "zoom abc", counts as writing too, since nothing is
        // parsed here.
        for (const std::string& str : p_vecArgs)
            if (str != "--json") return true;
        return false;
    case CtlWrites::Words:
        // The first word that is not an option says.
        for (const std::string& strArg : p_vecArgs) {
            // Skips options placed before the word: in "schemes --force import 2 day.txt" the
            // deciding word is import. An option that takes a value would break this, as its value
            // would be taken for the word. A lone "-" is not skipped. compare clamps its length,
            // so an argument shorter than two characters does no harm.
            if (strArg.compare(0, 2, "--") == 0) continue;
            for (const std::string& str : wordsOf(p_stCmd.szWritingWords))
                if (strArg == str) return true;
            // Later words must not count, because they may be file names or user names: "schemes
            // export 0 copy" writes a file called copy and changes no scheme, so it ends here at
            // export with false.
            return false;
        }
        // No word at all, as in "schemes" or "schemes --json", which falls back to show.
        return false;
    }
    // Reached just for a value none of the cases names, such as an enumerator added later. It then
    // counts as writing, the stricter answer. Leaving out a default case lets the compiler warn
    // about the enumerator that is not handled.
    return true;
}
