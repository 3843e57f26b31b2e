// @movie file=Flash/Output/Results.swf width=1280 height=720 fps=30
// The results screens after a song: the quick-play results and the set
// list's results, each a panel with its rows of figures, its options and an
// unlock notice. Each keeps what it was last given, as it shows it.
defineClass('tdg.ui.menusystem.Menu', function Menu() {});
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.qblive.menus.data.ResultsData', function ResultsData() {
  this.m_sMessage = ''; this.m_vRows = []; this.m_uAwesomenessRating = 0;
});
defineClass('tdg.qblive.menus.data.ResultsRowData', function ResultsRowData() {});
defineClass('tdg.common.data.BandDetailData', function BandDetailData() {});
defineClass('tdg.qblive.menus.data.UnlockedData', function UnlockedData() { this.m_vTexts = []; });

var kRows = 3, kOptions = 6;
function text(parent, x, y, size) {
  var t = parent.addChild(new TextField());
  t.x = x; t.y = y; t.size = size;
  return t;
}
function str(v) { return v === undefined || v === null ? '' : String(v); }

function makeResultsPanel(name, quickPlay) {
  var m = root.addChild(new Sprite());
  m.name = name; m.visible = false;
  m.addChild(new Shape(1280, 720, 0x0C1830));
  var message = text(m, 640, 60, 4);
  message.align = 'center';
  var rows = [];
  for (var i = 0; i < kRows; ++i) rows.push(text(m, 120, 200 + i * 60, 2));
  var options = [];
  for (var o = 0; o < kOptions; ++o) options.push(text(m, 160, 440 + o * 40, 2));
  var marker = m.addChild(new Shape(16, 24, 0xF0C020));
  marker.x = 130;
  var detail = text(m, 760, 120, 2);
  var unlock = m.addChild(new Sprite());
  unlock.visible = false; unlock.x = 340; unlock.y = 220;
  unlock.addChild(new Shape(600, 280, 0x301010));
  var unlockText = text(unlock, 20, 20, 2);

  m.results = null; m.options = []; m.highlight = 0; m.unlocked = null;
  m.bandDetails = null;
  if (quickPlay) {
    m.trackData = { m_sImage: '', m_sTrackName: '', m_sOriginalBand: '', m_sPerformedByLabel: '', m_sTrackInfo: '' };
    m.bandData = { m_sBandLogo: '', m_sBandImage: '', m_sBandName: '', m_sFestivalLogo: '', m_sFestivalDetails: '',
                   m_sFestivalName: '' };
    m.m_trackDetailItem = { m_sSongTitle: '', m_sBandName: '', m_uIntensity: 0, m_sIcon: '',
                            m_bandDetailData: { m_sBandLogo: '', m_sBandImage: '' } };
  }

  // The intro and the outro end on the next frame, never inside the
  // program's own call.
  function later(call) {
    function fire() {
      root.removeEventListener('enterFrame', fire);
      if (m[call]) m[call]();
    }
    root.addEventListener('enterFrame', fire);
  }
  function placeMarker() {
    marker.y = 440 + m.highlight * 40;
    marker.visible = m.highlight >= 0 && m.highlight < m.options.length;
  }
  function showOptions(list) {
    m.options = list || [];
    for (var i = 0; i < kOptions; ++i) {
      var option = m.options[i];
      options[i].text = option ? str(option.m_szText) : '';
      options[i].visible = !!option;
    }
    placeMarker();
  }
  m.menuIntro = function () {
    if (m.AS_MenuIntro) m.AS_MenuIntro();
    m.visible = true;
    later('AS_MenuIntroFinished');
  };
  m.quickMenuIntro = m.menuIntro;
  m.subMenuIntro = m.menuIntro;
  m.menuOutro = function () {
    if (m.AS_MenuOutro) m.AS_MenuOutro();
    m.visible = false;
    later('AS_MenuOutroFinished');
  };
  m.quickMenuOutro = m.menuOutro;
  m.subMenuOutro = m.menuOutro;
  m.buildBGInfo = function () {};
  m.populateOptions = showOptions;
  m.updateOptions = showOptions;
  m.clearOptions = function () { showOptions([]); };
  m.highlightOption = function (index) { m.highlight = +index; placeMarker(); };
  m.clearImageCache = function () {};

  m.buildResults = function (data) {
    m.results = data;
    message.text = str(data && data.m_sMessage);
    var list = (data && data.m_vRows) || [];
    for (var i = 0; i < kRows; ++i) {
      var r = list[i];
      rows[i].visible = !!r;
      rows[i].text = !r ? '' : (quickPlay ? str(r.m_sPlayerName) : str(r.m_sSongTitle)) + '  ' + str(+r.m_sScore) +
        '  ' + str(+r.m_sNotesHit) + '  ' + str(+r.m_sLongestStreak) + '  ' + str(+r.m_uStars);
    }
  };
  m.buildBandDetails = function (data) {
    m.bandDetails = data;
    detail.text = str(data && data.m_sStageName);
  };
  if (quickPlay) {
    m.buildTrackDetail = function (data) { detail.text = str(data && data.m_sTrackName); };
    m.buildBandDetail = function (data) { detail.text = detail.text + ' ' + str(data && data.m_sBandName); };
  }
  m.showUnlock = function (data) {
    m.unlocked = data;
    unlockText.text = ((data && data.m_vTexts) || []).join('\n');
    unlock.visible = true;
  };
  m.clearUnlock = function () {
    m.unlocked = null;
    unlock.visible = false;
  };
  root[name] = m;
}
makeResultsPanel('QuickplayResults', true);
makeResultsPanel('LiveResults', false);
