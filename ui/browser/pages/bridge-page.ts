// Test page: puts the page bridge and the translator on window so browser tests can drive them.
import * as bridge from "../../src/bridge";
import * as i18n from "../../src/i18n/i18n";
import "./bridge-page-types";

window.vellora = { ...bridge, i18n };
document.documentElement.dataset.ready = "1";
