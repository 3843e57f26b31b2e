#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_online_marketing_message (a content JSON
text, then a zero byte and the custom JSON text when there is one) and
fuzz_online_ab_group_file (group files).

Run from the repository root: python3 scripts/make_online_clients_corpus.py
"""
import os
import sys

MESSAGES = {
    'play_action': (b'{"Id":5,"Type":"DynamicText","Action":{"Operation":"Play","Id":[12,13],"Type":"Track"}}',
                    b'{"RelevanceScore":7}'),
    'buy_action': (b'{"id":6,"TYPE":"customcrmitem","action":{"operation":"Buy","id":40,"type":"PlayerCard"}}', None),
    'pictures': (b'{"Id":8,"Type":"CustomCrmItem","Content":{"Images":["a.png",{"Id":3,"Type":"Highway"},null,"d"],'
                 b'"Text":["",null,"x","Go"]}}', None),
    'bad_kinds': (b'{"Id":1.5,"Type":2,"Action":[],"Content":{"Images":"a","Text":{}}}', b'[1]'),
    'big_id': (b'{"Id":4294967296,"Type":"CustomCrmItem","Content":{"Images":["a"]}}', b'{"RelevanceScore":1e3}'),
    'broken': (b'{"Id":', b'{'),
    'null': (b'null', b'null'),
}

GROUPS = {
    'two_groups': b'<?xml version="1.0"?><ABTests><Group Id="1" Ratio="1" Name="A"><ABTestBooster>100'
                  b'</ABTestBooster></Group><Group Id="2" Ratio="3" Name="B"><ABTestBooster>101</ABTestBooster>'
                  b'</Group></ABTests>',
    'letter_case': b'<t><GROUP ID="4" RATIO="0.5" NAME="Up"><x/>text<y>v</y></GROUP><group id="5" ratio="2"/></t>',
    'no_ids': b'<t><Group Ratio="100"/><Group Id="" Ratio="1"/><Group Id="x7"/><Group Id="18446744073709551616"/></t>',
    'many': b'<t>' + b''.join(b'<Group Id="%d" Ratio="1"><P%d>%d</P%d></Group>' % (i, i, i, i) for i in range(40))
            + b'</t>',
    'long_value': b'<t><Group Id="1" Name="' + b'n' * 200 + b'"><Long>' + b'v' * 300 + b'</Long></Group></t>',
    'odd_ratios': b'<t><Group Id="1" Ratio="3e38."/><Group Id="2" Ratio="-3e38."/><Group Id="3" Ratio="nan."/></t>',
    'no_root': b'   ',
}


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus'
    write(os.path.join(root, 'online_marketing_message'),
          {n: c + (b'\0' + x if x is not None else b'') for n, (c, x) in MESSAGES.items()})
    write(os.path.join(root, 'online_ab_group_file'), GROUPS)


if __name__ == '__main__':
    main()
