// @movie file=Flash/Output/QBTV.swf width=1280 height=720 fps=30
// The channel mode's overlay: the channel watermark with the track
// information and the guide's breadcrumb trail, the online totem of the
// players on the channel, and the join prompt. Each object keeps what it was
// last told, so what is drawn follows the game's calls.
root.RequestUIVersionData = function () { return '1.0'; };

function label(parent, x, y, size) {
  var t = parent.addChild(new TextField());
  t.x = x; t.y = y; t.size = size;
  t.text = '';
  return t;
}

// ---- watermark, track information and breadcrumbs
var w = root.addChild(new Sprite());
root.myWatermark = w;
w.visible = false;
w.logo = w.addChild(new Shape(120, 60, 0x2050A0));
w.logo.x = 1140; w.logo.y = 20;
w.track = w.addChild(new Sprite());
w.track.visible = false;
w.titleText = label(w.track, 40, 600, 3);
w.artistText = label(w.track, 40, 640, 2);
w.crumbText = label(root, 40, 20, 2);
w.crumbText.visible = false;
w.trail = [];
w.trackInfoEnabled = true;
w.title = ''; w.artist = ''; w.permission = false;
w.channel = 0; w.image = null;
function paintTrail() { w.crumbText.text = w.trail.join(' > '); }
w.resetTrackInfo = function () {
  w.title = ''; w.artist = ''; w.permission = false;
  w.titleText.text = ''; w.artistText.text = '';
  w.track.visible = false;
  w.trackInfoEnabled = true;
};
w.resetWatermark = function () {
  w.visible = false;
  w.channel = 0; w.image = null;
  w.resetTrackInfo();
};
w.showWatermark = function () { w.visible = true; };
w.hideWatermark = function () { w.visible = false; };
w.enableTrackInfo = function () { w.trackInfoEnabled = true; };
w.disableTrackInfo = function () { w.trackInfoEnabled = false; w.track.visible = false; };
w.showTrackInfo = function () { w.track.visible = w.trackInfoEnabled; };
w.hideTrackInfo = function () { w.track.visible = false; };
w.setTrackInfo = function (title, artist, permission) {
  w.title = String(title); w.artist = String(artist); w.permission = !!permission;
  w.titleText.text = w.title; w.artistText.text = w.artist;
};
w.setChannelInfo = function (id, path) {
  w.channel = +id; w.image = path;
  // Premium shows (-2) and on-demand songs (-3) carry no channel logo.
  w.logo.visible = path !== null && path !== undefined;
};
w.pushBreadcrumb = function (text) { w.trail.push(String(text)); paintTrail(); };
w.popBreadcrumb = function (text) {
  var i = w.trail.lastIndexOf(String(text));
  if (i >= 0) w.trail.splice(i, 1);
  paintTrail();
};
w.showBreadcrumb = function () { w.crumbText.visible = true; };
w.hideBreadcrumb = function () { w.crumbText.visible = false; };

// ---- online totem: the local player and up to nine others
var t = root.addChild(new Sprite());
root.myOnlineTotem = t;
t.x = 1000; t.y = 120;
t.visible = false;
t.active = false; t.concealed = false; t.highlight = 0; t.updates = 0;
t.m_localPlayerData = { name: '', score: 0, rank: 0 };
t.m_vOnlinePlayers = [];
t.rows = [];
for (var i = 0; i < 9; ++i) {
  t.m_vOnlinePlayers.push({ m_szName: '', m_uScore: 0, m_uRank: 0, m_bAheadOfLocalPlayer: false, m_bAIPlayer: false });
  t.rows.push(label(t, 0, 40 + i * 36, 2));
}
t.localRow = label(t, 0, 0, 2);
function paintTotem() {
  t.visible = t.active && !t.concealed;
  var me = t.m_localPlayerData;
  t.localRow.text = me.rank > 0 ? me.rank + '. ' + me.name + ' ' + me.score : '';
  for (var i = 0; i < 9; ++i) {
    var p = t.m_vOnlinePlayers[i];
    t.rows[i].text = p.m_uRank > 0 ? p.m_uRank + '. ' + p.m_szName + ' ' + p.m_uScore : '';
  }
}
t.Reset = function () {
  t.m_localPlayerData.name = ''; t.m_localPlayerData.score = 0; t.m_localPlayerData.rank = 0;
  for (var i = 0; i < 9; ++i) {
    var p = t.m_vOnlinePlayers[i];
    p.m_szName = ''; p.m_uScore = 0; p.m_uRank = 0; p.m_bAheadOfLocalPlayer = false; p.m_bAIPlayer = false;
  }
  t.highlight = 0;
  paintTotem();
};
t.Update = function () { t.updates = t.updates + 1; paintTotem(); };
t.Activate = function () { t.active = true; paintTotem(); };
t.Deactivate = function () { t.active = false; paintTotem(); };
t.Hide = function () { t.concealed = true; paintTotem(); };
t.Unhide = function () { t.concealed = false; paintTotem(); };
t.onboardingHighlight = function (on, value) { t.highlight = +on ? +value : 0; };
t.onboardingHide = function () { t.highlight = 0; t.concealed = true; paintTotem(); };

// ---- join prompt: what a muted channel tells the players, faded off while
// a player plays and on again when none does
var joinPrompt = root.addChild(new Sprite());
root.myPrompt = joinPrompt;
joinPrompt.visible = false;
joinPrompt.mutedText = label(joinPrompt, 440, 320, 3);
joinPrompt.pressText = label(joinPrompt, 440, 370, 2);
root.showPrompt = function (muted, press) {
  joinPrompt.mutedText.text = String(muted);
  joinPrompt.pressText.text = String(press);
  joinPrompt.visible = true;
};
root.hidePrompt = function () { joinPrompt.visible = false; };
root.fadeOnPrompt = function () { joinPrompt.visible = true; };
root.fadeOffPrompt = function () { joinPrompt.visible = false; };
