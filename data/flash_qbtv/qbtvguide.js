// @movie file=Flash/Output/QBTVGuide.swf width=1280 height=720 fps=30
// The programme guide's channel list: the time-slot header, one row per
// listed channel with its programmes, the "now" line and the programme
// playing on each channel, and the highlighted row. Each row keeps what it
// was last told, so what is drawn follows the game's calls.
defineClass('tdg.qbtv.discover.items.ScheduleData', function ScheduleData() {
  this.m_uTimeSlotLength = new UInt(1800000);
  this.m_uNumbActiveTimeSlots = new UInt(2);
  this.m_uStartTime = 0;
  this.m_vLabels = [];
});
defineClass('tdg.qbtv.discover.option.EPGChannelOption', function EPGChannelOption() {});

function label(parent, x, y, size) {
  var t = parent.addChild(new TextField());
  t.x = x; t.y = y; t.size = size;
  t.text = '';
  return t;
}

var kRows = 8;
var kHeaderY = 80;
var kRowY = 130;
var kRowHeight = 64;

function makeGuide(m) {
  m.addChild(new Shape(1200, 620, 0x101828)).x = 40;
  m.header = [];
  m.rows = [];
  for (var i = 0; i < kRows; ++i) {
    var row = m.addChild(new Sprite());
    row.y = kRowY + i * kRowHeight;
    row.title = label(row, 80, 0, 2);
    row.artist = label(row, 80, 28, 1);
    m.rows.push(row);
  }
  m.marker = m.addChild(new Shape(16, 48, 0xFFFFFF));
  m.marker.x = 50;
  m.marker.visible = false;
  m.highlighted = -1;
  m.now = m.addChild(new Shape(2, 560, 0xE04040));
  m.now.y = kHeaderY;
  m.start = 0;
  m.slotLength = 1800000;
  m.slots = 0;
  m.populateSchedule = function (data) {
    for (var i = 0; i < m.header.length; ++i) m.removeChild(m.header[i]);
    m.header = [];
    if (data === null || data === undefined) { m.slots = 0; return; }
    m.start = Number(data.m_uStartTime || 0);
    m.slotLength = Number(data.m_uTimeSlotLength || 1800000);
    var labels = data.m_vLabels || [];
    m.slots = labels.length;
    for (var k = 0; k < labels.length; ++k) {
      var t = label(m, 80 + k * 220, kHeaderY, 2);
      t.text = String(labels[k]);
      m.header.push(t);
    }
  };
  m.updateCurrentTime = function (now) {
    var span = m.slotLength * Math.max(m.slots, 1);
    var along = span > 0 ? (Number(now) - m.start) / span : 0;
    m.now.x = 80 + Math.max(0, Math.min(1, along)) * 1100;
  };
  m.refreshCurrentProgramme = function (title, artist, index) {
    var row = m.rows[Number(index)];
    if (!row) return;
    row.title.text = String(title);
    row.artist.text = String(artist);
  };
  m.highlightOption = function (index) {
    var i = Number(index);
    m.highlighted = i;
    m.marker.visible = i >= 0 && i < kRows;
    m.marker.y = kRowY + i * kRowHeight;
  };
  m.populateOptions = function () {};
  m.updateOptions = function () {};
  // Intros and outros end on the next frame, never inside the game's call.
  function later(call) {
    function run() {
      root.removeEventListener('enterFrame', run);
      if (m[call]) m[call]();
    }
    root.addEventListener('enterFrame', run);
  }
  m.menuIntro = function () { m.visible = true; later('AS_MenuIntroFinished'); };
  m.menuOutro = function () { m.visible = false; later('AS_MenuOutroFinished'); };
}

// The channel list's member, there from the start.
var guide = root.addChild(new Sprite());
guide.name = 'epg';
makeGuide(guide);
root.epg = guide;
