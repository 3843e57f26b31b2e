#pragma once
// What the licence agreement and guitar search suites share: a front-end
// movie whose members write down every call they get, menu files in the
// shipped form, and the agreement string tables as ".lie" files.
#include "storage/localisation.h"

#include <string>
#include <utility>
#include <vector>

namespace agreementtest {

// Members "eula" and "search"; every function call is written into
// root.calls as "member.function(args)".
const char* const kFrontEndMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (v instanceof Int) return 'Int ' + v.value;
  if (typeof v === 'boolean') return 'Boolean ' + v;
  if (typeof v === 'number') return 'Number ' + v;
  if (typeof v === 'string') return 'String ' + v;
  if (v === null) return 'null';
  if (v === undefined) return 'undefined';
  return 'Object';
}
var kFunctions = ['setAgreementText', 'scrollUp', 'scrollDown', 'setOnboardingStep', 'buildBGInfo',
  'systemSetIsLefty', 'SetStageNumberBarVisibility', 'menuIntro', 'subMenuIntro', 'menuOutro',
  'subMenuOutro', 'prepareIntro', 'populateOptions', 'updateOptions', 'highlightOption', 'clearOptions'];
function makeMember(name) {
  var m = new Sprite();
  m.name = name;
  kFunctions.forEach(function (f) {
    m[f] = function () {
      root.calls.push(name + '.' + f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')');
    };
  });
  return m;
}
defineClass('Vector.<tdg.ui.menusystem::MenuOption>', function OptionVector() { return []; });
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
root.eula = root.addChild(makeMember('eula'));
root.search = root.addChild(makeMember('search'));
)JS";

inline std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

inline std::string Option(const std::string& id, const std::string& transition = "") {
    return "<Value><Class Type=\"CQBLiveSerialisableMenuOption\">" + Prop("ID", id) + Prop("Text", "STR_" + id) +
           (transition.empty() ? "" : Prop("DefaultTransition", transition)) + "</Class></Value>";
}

// A menu file drawn by the movie's member.
inline std::string MenuFile(const std::string& classElement, const std::string& id, const std::string& member,
                            const std::vector<std::string>& transitions, const std::string& options,
                            const std::string& more = "") {
    std::string t;
    for (const std::string& s : transitions) t += "<Value>" + s + "</Value>";
    return "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" + Prop("Class", classElement) + Prop("ID", id) + more +
           Prop("Scaleform Movie", "UI/FrontEndTest.swf") + Prop("Scaleform Member", member) +
           (t.empty() ? "" : Prop("Transitions", t)) + (options.empty() ? "" : Prop("Options", options)) +
           "</Class></Menu>";
}

// A plain menu that leads to the named menu with its one option.
inline std::string FromMenuFile(const std::string& id, const std::string& to) {
    return "<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"CMenu\"></Class>"
           "</Property>" +
           Prop("ID", id) + Prop("Transitions", "<Value>" + to + "</Value>") + Prop("Options", Option("Open", to)) +
           "</Class></Menu>";
}

inline std::string SystemFile(const std::vector<std::string>& files) {
    std::string v;
    for (const std::string& f : files) v += "<Value>" + f + "</Value>";
    return "<MenuSystem><Class Type=\"CMenuSystem\">" + Prop("Menus", v) + "</Class></MenuSystem>";
}

inline std::vector<u8> Lie(const CLocalisation::Entries& entries) { return CLocalisation::WriteLie(entries); }

}  // namespace agreementtest
