#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_key_archive_section into fuzz/corpus/key_archive_section/."""
import os


def destination(key, action, dispatcher="KeyArchive"):
    return f'<Destination DispatcherName="{dispatcher}" Key="{key}" Action="{action}"/>'


def element(name, *destinations):
    return f'<Element Name="{name}">' + "".join(destinations) + "</Element>"


def session(name, *elements):
    return f'<Session Name="{name}">' + "".join(elements) + "</Session>"


def document(*sessions, settings=""):
    return "<CloudConfig><Telemetry>" + "".join(sessions) + "</Telemetry>" + settings + "</CloudConfig>"


def settings(timer, settle, deferred="5"):
    return (f"<KeyArchiveDispatcher><TimerInterval>{timer}</TimerInterval>"
            f"<DeltaSettleTime>{settle}</DeltaSettleTime><DeferredSyncTime>{deferred}</DeferredSyncTime>"
            "</KeyArchiveDispatcher>")


RULES = ["replace", "delta", "max", "min", "AND", "OR", "XOR", "error"]
SEEDS = {
    "every_rule": document(session("SESSION_KA", *(element(n, destination(i, r)) for i, (n, r) in enumerate(
        zip(["TELEMETRY_COUNT", "TELEMETRY_FLAGS", "TELEMETRY_RATIO"] * 3, RULES)))),
        settings=settings("1", "0")),
    "shared_keys": document(session("SESSION_KA", element("TELEMETRY_COUNT", destination(5, "max"), destination(5, "min")),
                                    element("TELEMETRY_FLAGS", destination(65541, "delta"), destination(5, "replace"))),
                            settings=settings("30", "2")),
    "bad_parts": document(
        session("SESSION_KA", element("TELEMETRY_COUNT", destination("", "max"), destination("x", "delta"),
                                      destination(3, "Max"), destination(3, "max", "keyarchive"),
                                      '<Destination DispatcherName="KeyArchive" Key="4"/>'),
                '<Other Name="TELEMETRY_FLAGS"><Target DispatcherName="KeyArchive" Key="6" Action="OR"/></Other>'),
        "<Session>" + element("TELEMETRY_COUNT", destination(1, "delta")) + "</Session>",
        settings="<KeyArchiveDispatcher TimerInterval=\"1\"><DeltaSettleTime>soon</DeltaSettleTime>"
                 "<TimerInterval/></KeyArchiveDispatcher>"),
    "long_names": document(session("S" * 300, element("E" * 300, destination(9, "delta"))),
                           settings=settings("1e30", "-1e30")),
    "settings_only": "<CloudConfig>" + settings("0.5", "0.25", "-3") + "</CloudConfig>",
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "key_archive_section")
    os.makedirs(root, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(root, name + ".xml"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
