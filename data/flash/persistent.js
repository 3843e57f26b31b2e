// @movie file=Flash/Output/Persistent.swf width=1280 height=720 fps=30
// Shown over every menu: the save indicator and members added at run time.
var save = root.addChild(new Sprite());
save.visible = false;
var dot = save.addChild(new Shape(40, 40, 0xFFFFFF));
dot.x = 1180; dot.y = 640;
root.showSave = function () { save.visible = true; };
root.hideSave = function () { save.visible = false; };
// The connecting spinner: four blocks lit in turn beside its text, in the
// lower right corner.
function makeSpinner(m) {
  var blocks = [];
  for (var i = 0; i < 4; ++i) {
    var b = m.addChild(new Shape(24, 24, 0x404040));
    b.x = 1100 + i * 30; b.y = 600;
    blocks.push(b);
  }
  var label = m.addChild(new TextField());
  // Right-aligned under the blocks, so that a long text stays on screen.
  label.x = 1214; label.y = 640; label.size = 2; label.align = 'right';
  var t = 0;
  function spin(dt) {
    t += dt;
    var lit = Math.floor(t * 8) % 4;
    for (var i = 0; i < 4; ++i) blocks[i].color = i === lit ? 0xFFFFFF : 0x404040;
  }
  m.buildConnecting = function (text) {
    label.text = String(text);
    root.addEventListener('enterFrame', spin);
  };
  m.connected = function () { root.removeEventListener('enterFrame', spin); };
}
// The legend bar: button glyphs and their labels along the bottom, one row
// for player 0 (side 0) and one for the other players (side 1).
function makeLegend(m) {
  m.visible = false;
  m.blocked = false;
  m.glyphs = [[], []];
  var rows = [];
  for (var side = 0; side < 2; ++side) {
    var row = m.addChild(new TextField());
    row.x = side === 0 ? 40 : 680; row.y = 680; row.size = 2;
    rows.push(row);
  }
  function draw(side) {
    rows[side].text = m.glyphs[side].map(function (g) { return g.glyph + ' ' + g.label; }).join('   ');
  }
  m.clearLegend = function (side) { m.glyphs[+side] = []; draw(+side); };
  m.addGlyph = function (side, glyph, label, value) {
    m.glyphs[+side].push({ glyph: String(glyph), label: String(label), value: +value });
    draw(+side);
  };
  m.showLegend = function (side) { m.visible = true; };
  m.hideLegend = function (side) { m.visible = false; };
  m.showBlocked = function () { m.blocked = true; };
}
// Members that draw something of their own, by the name they are added under.
// The subtitle line along the bottom; a fade-out keeps it hidden until the
// next fade-in, whatever "show" says meanwhile.
function makeSubtitles(m) {
  m.visible = false;
  m.faded = false;
  m.shown = false;
  var line = m.addChild(new TextField());
  line.x = 640; line.y = 600; line.size = 2; line.align = 'center';
  function apply() { m.visible = m.shown && !m.faded; }
  m.show = function (visible) { m.shown = !!visible; apply(); };
  m.setSubtitles = function (text) { line.text = String(text); m.text = line.text; };
  m.fadeIn = function () { m.faded = false; apply(); };
  m.fadeOut = function () { m.faded = true; apply(); };
}
// The notification banner in the upper middle: title and message, for its
// display time in movie time (no time: until hidden), then the game hears
// that it finished, on the frame after, never inside the program's call.
function makeNotifications(m) {
  m.visible = false;
  m.left = -1;
  var title = m.addChild(new TextField());
  title.x = 640; title.y = 90; title.size = 3; title.align = 'center';
  var message = m.addChild(new TextField());
  message.x = 640; message.y = 130; message.size = 2; message.align = 'center';
  function finish() {
    root.removeEventListener('enterFrame', finish);
    var done = tdg.common.callbacks.CommonCallbacks.ExtNotificationComplete;
    if (done) done();
  }
  function tick(dt) {
    m.left -= dt;
    if (m.left > 0) return;
    root.removeEventListener('enterFrame', tick);
    m.visible = false;
    root.addEventListener('enterFrame', finish);
  }
  m.displayNotification = function (titleKey, messageKey, extra, seconds, flag) {
    root.removeEventListener('enterFrame', tick);
    title.text = String(titleKey); message.text = String(messageKey);
    m.title = title.text; m.message = message.text;
    m.left = +seconds;
    m.visible = true;
    if (m.left > 0) root.addEventListener('enterFrame', tick);
  };
  m.hide = function () {
    root.removeEventListener('enterFrame', tick);
    m.visible = false;
  };
}
// The banner's place: the game adds the banner's object only where the
// movie has one.
var bannerPlace = root.addChild(new Sprite());
bannerPlace.visible = false;
root.Notifications = bannerPlace;
var memberBuilders = {
  '_root.mySpinner': makeSpinner,
  '_root.LegendBar': makeLegend,
  '_root.Subtitles': makeSubtitles,
  '_root.Notifications': makeNotifications
};
root.AddMember = function (name) {
  var m = root.addChild(new Sprite());
  m.name = String(name);
  root[m.name] = m;
  if (memberBuilders[m.name]) memberBuilders[m.name](m);
  return m;
};
root.RemoveMember = function (m) {
  if (!m) return;
  root.removeChild(m);
  if (root[m.name] === m) root[m.name] = null;
};
// The dialog panels: each shows its title, message and options over the
// game, the highlighted option marked. The intro and the close end on the
// next frame, never inside the program's own call.
defineClass('tdg.common.dialog.DialogData', function DialogData() {});
defineClass('tdg.common.dialog.DialogOption', function DialogOption() { this.m_szText = ''; });
var kOptionRows = 8;
function makeDialogPanel(name) {
  var d = root.addChild(new Sprite());
  d.name = name; d.visible = false; d.x = 340; d.y = 160;
  d.addChild(new Shape(600, 400, 0x101020));
  d.title = d.addChild(new TextField());
  d.title.x = 20; d.title.y = 20; d.title.size = 3;
  d.message = d.addChild(new TextField());
  d.message.x = 20; d.message.y = 70; d.message.size = 2;
  d.rows = [];
  for (var i = 0; i < kOptionRows; ++i) {
    var row = d.addChild(new TextField());
    row.x = 40; row.y = 120 + i * 34; row.size = 2;
    d.rows.push(row);
  }
  d.marker = d.addChild(new Shape(12, 24, 0xFFFFFF));
  d.marker.x = 20;
  d.player = 0; d.highlight = 0; d.pending = null;
  function show(data) {
    d.title.text = String(data.TitleText || '');
    d.message.text = String(data.MessageText || '');
    var options = data.DialogOptions || [];
    for (var i = 0; i < kOptionRows; ++i) {
      d.rows[i].text = i < options.length ? String(options[i].m_szText || '') : '';
      d.rows[i].visible = i < options.length;
    }
  }
  function place() {
    d.marker.y = 120 + d.highlight * 34;
    d.marker.visible = d.highlight >= 0 && d.highlight < kOptionRows;
  }
  function report() {
    root.removeEventListener('enterFrame', report);
    var call = d.pending;
    d.pending = null;
    if (call && d[call]) d[call](d.player);
  }
  function later(call) {
    d.pending = call;
    root.addEventListener('enterFrame', report);
  }
  d.populateDialog = function (data, selected, panel, player) {
    d.player = +player; d.highlight = +selected;
    show(data); place();
  };
  d.activateDialog = function () { d.visible = true; later('AS_DialogIntroFinished'); };
  d.updateDialog = function (data) { show(data); };
  d.highlightOption = function (index) { d.highlight = +index; place(); };
  d.deactivateDialog = function () { d.visible = false; later('AS_DialogClosed'); };
  root[name] = d;
}
['PauseMenu', 'PauseMenuP2', 'GenericDialog', 'GenericDialogP2', 'QBLiveGenericDialog', 'QBLiveGenericDialogP2',
  'ReconnectDialog', 'SwitchControlModeDialog']
  .forEach(function (id) { makeDialogPanel(id + 'Panel'); });
// The control-mode prompt hears of guitars the program finds while it is
// up; it keeps what it was told, in order.
root.SwitchControlModeDialogPanel.customEvents = [];
root.SwitchControlModeDialogPanel.handleCustomEvent = function (value) {
  root.SwitchControlModeDialogPanel.customEvents.push(+value);
  return true;
};
// The resume countdown: counts its seconds down in movie time, then says
// it has finished.
var countdown = root.addChild(new Sprite());
countdown.visible = false;
countdown.label = countdown.addChild(new TextField());
countdown.label.x = 620; countdown.label.y = 320; countdown.label.size = 6;
countdown.m_bFinished = false;
countdown.left = 0;
function countDown(dt) {
  countdown.left -= dt;
  if (countdown.left > 0) {
    countdown.label.text = String(Math.ceil(countdown.left));
    return;
  }
  root.removeEventListener('enterFrame', countDown);
  countdown.visible = false;
  countdown.m_bFinished = true;
}
countdown.beginCountdown = function (seconds) {
  root.removeEventListener('enterFrame', countDown);
  countdown.left = +seconds;
  countdown.m_bFinished = !(countdown.left > 0);
  countdown.label.text = String(Math.ceil(countdown.left));
  countdown.visible = !countdown.m_bFinished;
  if (!countdown.m_bFinished) root.addEventListener('enterFrame', countDown);
};
root.PauseCountdown = countdown;
// The header bar along the top: the glyphs of the menu on screen, at its
// level, and the online status the game's common callbacks tell.
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
var headerBar = root.addChild(new Sprite());
headerBar.visible = false;
headerBar.glyphs = [];
headerBar.level = -1;
headerBar.status = 'notConnected';
headerBar.row = headerBar.addChild(new TextField());
headerBar.row.x = 40; headerBar.row.y = 20; headerBar.row.size = 2;
function drawHeader() {
  headerBar.row.text = headerBar.glyphs.map(function (g) { return g.glyph; }).join('  ') + '  ' + headerBar.status;
}
headerBar.clearHeader = function () { headerBar.glyphs = []; headerBar.level = -1; drawHeader(); };
headerBar.addGlyph = function (glyph, label, value) {
  headerBar.glyphs.push({ glyph: String(glyph), label: String(label), value: +value });
  drawHeader();
};
headerBar.updateHeader = function (level) { headerBar.level = +level; headerBar.visible = true; };
headerBar.hideHeader = function () { headerBar.visible = false; };
headerBar.updateConnectionStatus = function () {
  var ask = tdg.common.callbacks.CommonCallbacks.ExtIOSGetConnectionStatus;
  if (ask) headerBar.status = String(ask());
  drawHeader();
};
root.HeaderBar = headerBar;
