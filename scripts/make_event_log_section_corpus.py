#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_event_log_section into fuzz/corpus/event_log_section/."""
import os


def item(attributes, body=""):
    return f"<TelemetryItem {attributes}>{body}</TelemetryItem>"


def source(group, *maps):
    return f'<Session Name="{group}">' + "".join(maps) + "</Session>"


def element(name, dispatch):
    return f'<Element Name="{name}" DispatchName="{dispatch}"/>'


def search(name, contents, dispatch, *maps):
    return (f'<SessionSearch ElementName="{name}" ElementContents="{contents}" DispatchName="{dispatch}">'
            + "".join(maps) + "</SessionSearch>")


def section(*parts, settings=""):
    return "<CloudConfig><EventLogDispatcher>" + "".join(parts) + settings + "</EventLogDispatcher></CloudConfig>"


SONG = source("SESSION_SONG", element("TELEMETRY_SCORE", "score"), element("TELEMETRY_RATIO", "ratio"))
SEEDS = {
    "full": section(
        item('Name="DATASET_SONG" CorventId="7"', SONG),
        item('Name="DATASET_PLAYER" CorventId="8" CorventCompression="true" OnlineDiagnosticsId="player"',
             search("TELEMETRY_KIND", "Guitar", "players", element("TELEMETRY_SCORE", "s"))),
        settings='<Settings MinimumInterval="30" LocalDiagnosticsEndPoint="http://127.0.0.1:987/Home/Log"/>'),
    "duplicates": section(item('Name="DATASET_SONG" CorventId="1"', SONG), item('Name="DATASET_SONG" CorventId="2"')),
    "seventy": section(*(item(f'Name="D{i}" CorventId="{i + 1}"', SONG) for i in range(70))),
    "missing_parts": section(
        item('CorventId="3"', SONG), item('Name="DATASET_SONG"', SONG),
        item('Name="DATASET_PLAYER" CorventId="x" CorventCompression="yes"', source("", element("A", "a"))),
        item('Name="" CorventId="4"', SONG), item('Name="D0" CorventId="5"', source("SESSION_SONG", element("A", ""))),
        item('Name="D63" OnlineDiagnosticsId="d"', '<SessionSearch ElementName="TELEMETRY_KIND"/>'),
        settings='<Settings MinimumInterval="fast"/>'),
    "long_texts": section(item('Name="' + "N" * 90 + '" CorventId="9" OnlineDiagnosticsId="' + "d" * 90 + '"',
                               source("SESSION_SONG", element("TELEMETRY_SCORE", "m" * 90))),
                          settings='<Settings LocalDiagnosticsEndPoint="http://' + "h" * 200 + '/"/>'),
    "other_case": "<CloudConfig><eventlogdispatcher>" + item('Name="DATASET_SONG" CorventId="7"', SONG)
                  + "</eventlogdispatcher></CloudConfig>",
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "event_log_section")
    os.makedirs(root, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(root, name + ".xml"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
