// The page of `sondar-cli serve`: the devices found, one device's settings,
// and plans applied to many devices. It uses the server's JSON API and event
// stream alone, and leaves every rule about addresses to the server. Texts
// that come from devices or the server go into the page as text only.
'use strict';

(function () {
  const byId = (id) => document.getElementById(id);

  const ACCESS_SENTENCE = 'Open the address that sondar-cli serve printed (it carries the access token).';
  const CHECK_DELAY_MS = 300;
  const RECONNECT_MS = 5000;
  const SETTINGS_FIELDS = ['address', 'netmask', 'gateway'];

  const REACH_TITLES = {
    direct: 'In the subnet of the local address that heard it, alone at its address.',
    shared: 'Another device answered from the same address: a connection to that address may reach the other one.',
    foreign: 'Its address is outside the subnet of the local address that heard it.',
    routed: 'Behind a router: it answered a unicast request from outside every local subnet.',
  };

  // How the report marks each outcome: as planned, written but not seen
  // back, left alone, or failed.
  const OUTCOME_KINDS = {
    verified: 'good', unchanged: 'good', 'would-apply': 'good',
    applied: 'fair', 'written-not-rebooted': 'fair',
    'not-in-plan': 'quiet', 'not-started': 'quiet',
    reverted: 'bad', lost: 'bad', refused: 'bad', unreachable: 'bad', unreadable: 'bad',
    'not-found': 'bad', 'not-configurable': 'bad', 'address-in-use': 'bad',
  };

  // ---- The server

  class ApiError extends Error {
    constructor(message, status, body) {
      super(message);
      this.status = status;
      this.body = body;
    }
  }

  function showAccessProblem() {
    byId('access').hidden = false;
  }

  function showProblem(sentence) {
    const banner = byId('problem');
    banner.textContent = sentence;
    banner.hidden = !sentence;
  }

  function request(method, path, body, type) {
    const headers = { 'X-Sondar-Page': '1' };
    const init = { method, headers, credentials: 'same-origin', cache: 'no-store' };
    if (body !== undefined) {
      headers['Content-Type'] = type;
      init.body = body;
    }
    return fetch(path, init).catch(() => {
      throw new ApiError('The server cannot be reached: is sondar-cli serve still running?', 0, null);
    });
  }

  async function failure(response) {
    if (response.status === 401) {
      showAccessProblem();
      return new ApiError(ACCESS_SENTENCE, 401, null);
    }
    let body = null;
    try {
      body = await response.json();
    } catch (e) {
      // Not a JSON answer: the status line says what happened.
    }
    const sentence = body && typeof body.error === 'string' ? body.error
      : `The server answered ${response.status} ${response.statusText}.`;
    return new ApiError(sentence, response.status, body);
  }

  // Sends a request and gives its JSON answer (or text, with asText); a
  // failed request throws an ApiError with the server's sentence.
  async function api(method, path, { json, text, asText = false } = {}) {
    const response = json !== undefined ? await request(method, path, JSON.stringify(json), 'application/json')
      : await request(method, path, text, 'text/csv; charset=utf-8');
    if (!response.ok) {
      throw await failure(response);
    }
    return asText ? response.text() : response.json();
  }

  function macPath(mac) {
    return `/api/devices/${encodeURIComponent(mac)}`;
  }

  // ---- Small helpers for building the page

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) {
      node.className = className;
    }
    if (text !== undefined && text !== null) {
      node.textContent = String(text);
    }
    return node;
  }

  function setOutcome(node, sentence, kind) {
    node.textContent = sentence;
    node.classList.toggle('ok', kind === 'ok');
    node.classList.toggle('error', kind === 'error');
  }

  function macKey(mac) {
    return String(mac).toUpperCase().replace(/:/g, '-');
  }

  // ---- Finding and ordering devices: pure functions of a device's object

  // The reaches in the order their chips come; one the page does not know
  // yet follows them, in the order of its name.
  const REACH_ORDER = ['direct', 'shared', 'routed', 'foreign'];

  function macDigits(mac) {
    return String(mac).toLowerCase().replace(/[^0-9a-f]/g, '');
  }

  // A typed term as MAC digits, or null when it cannot be part of a MAC:
  // dashes and colons anywhere, dots only between groups of four digits
  // (a dotted address is no MAC).
  function termAsMac(term) {
    const digits = /^[0-9a-f]{4}(\.[0-9a-f]{4})+$/.test(term) ? term.replace(/\./g, '') : term.replace(/[-:]/g, '');
    return /^[0-9a-f]+$/.test(digits) ? digits : null;
  }

  function termMatches(device, term) {
    const texts = [device.ip, device.versionText, device.description];
    if (texts.some((text) => String(text).toLowerCase().includes(term))) {
      return true;
    }
    const digits = termAsMac(term);
    const mac = macDigits(device.mac);
    return digits !== null && (mac.startsWith(digits) || mac.endsWith(digits));
  }

  // Whether the device matches what was typed: every word of it is part of
  // its address, description or version, or the start or end of its MAC (in
  // any spelling: typed from the start, or its last digits), whatever the
  // case. Digits inside a MAC are left out: a short word would match nearly
  // every device.
  function deviceMatches(device, query) {
    const terms = String(query).toLowerCase().split(/\s+/).filter(Boolean);
    return terms.every((term) => termMatches(device, term));
  }

  function deviceShown(device, finder) {
    return deviceMatches(device, finder.text)
      && (finder.reaches.size === 0 || finder.reaches.has(device.reach))
      && (!finder.gone || !device.present);
  }

  function numbersIn(text) {
    return String(text).split(/[^0-9]+/).filter(Boolean).map(Number);
  }

  // Dotted addresses and versions compare as numbers, part by part: 10.0.0.9
  // before 10.0.0.10, and 1.9 before 1.10.
  function compareNumbers(a, b) {
    const left = numbersIn(a);
    const right = numbersIn(b);
    for (let i = 0; i < Math.min(left.length, right.length); ++i) {
      if (left[i] !== right[i]) {
        return left[i] - right[i];
      }
    }
    return left.length - right.length;
  }

  function compareTexts(a, b) {
    return String(a).localeCompare(String(b), undefined, { numeric: true, sensitivity: 'base' });
  }

  function reachRank(reach) {
    const rank = REACH_ORDER.indexOf(reach);
    return rank < 0 ? REACH_ORDER.length : rank;
  }

  const SORT_KEYS = {
    ip: (a, b) => compareNumbers(a.ip, b.ip),
    mac: (a, b) => compareTexts(macDigits(a.mac), macDigits(b.mac)),
    version: (a, b) => compareNumbers(a.versionText, b.versionText),
    description: (a, b) => compareTexts(a.description, b.description),
    reach: (a, b) => reachRank(a.reach) - reachRank(b.reach) || compareTexts(a.reach, b.reach),
    state: (a, b) => Number(!a.present) - Number(!b.present),
  };

  // The order of two devices by `column`; equal ones by address, then MAC.
  function compareDevices(a, b, column, descending) {
    const order = SORT_KEYS[column](a, b) || SORT_KEYS.ip(a, b) || SORT_KEYS.mac(a, b);
    return descending ? -order : order;
  }

  // ---- The device list: a row per device, kept by its MAC and changed in
  // place; a table on a desk, a card per row on a phone (page.css).

  const list = {
    devices: new Map(),  // MAC key -> { device, row, cells }
    order: [],           // the entries as the list shows them
    selected: null,      // MAC key of the device whose settings are shown
    cursor: null,        // MAC key of the row the arrows move from
    sort: { column: null, descending: false },  // no column: as they answered
    finder: { text: '', reaches: new Set(), gone: false },
    refresh: 0,          // the frame that recounts, once asked
    chips: new Map(),    // reach -> its chip
    goneChip: null,
  };

  function setText(node, text) {
    const value = text === undefined || text === null ? '' : String(text);
    if (node.textContent !== value) {
      node.textContent = value;
    }
  }

  function newRow(key) {
    const row = element('tr', 'device');
    row.setAttribute('role', 'row');
    row.dataset.mac = key;
    row.tabIndex = -1;
    const cells = {};
    for (const [name, span] of [['ip', 'ip'], ['mac', 'mac'], ['version', 'version'],
      ['description', 'description'], ['reach', 'badge reach'], ['state', 'state']]) {
      const cell = element('td', `cell-${name}`);
      cell.setAttribute('role', 'cell');
      cells[name] = element('span', span);
      cell.append(cells[name]);
      row.append(cell);
    }
    cells.note = element('span', 'note', 'Too old for its settings to be configured here.');
    return { row, cells };
  }

  function renderDevice(entry) {
    const { device, row, cells } = entry;
    const key = row.dataset.mac;
    setText(cells.ip, device.ip);
    setText(cells.mac, device.mac);
    setText(cells.version, device.versionText);
    setText(cells.description, device.description);
    setText(cells.reach, device.reach);
    cells.reach.className = `badge reach reach-${device.reach}`;
    cells.reach.title = REACH_TITLES[device.reach] || '';
    setText(cells.state, device.present ? 'present' : 'gone');
    cells.state.className = device.present ? 'state present' : 'badge gone';
    if (!device.configurable !== (cells.note.parentNode !== null)) {
      if (device.configurable) {
        cells.note.remove();
      } else {
        cells.description.after(cells.note);
      }
    }
    row.classList.toggle('is-gone', !device.present);
    row.classList.toggle('is-fixed', !device.configurable);
    row.classList.toggle('selected', list.selected === key);
    row.classList.toggle('cursor', list.cursor === key);
    row.setAttribute('aria-current', String(list.selected === key));
    row.hidden = !deviceShown(device, list.finder);
  }

  // The place of `entry` in the list's order: after those that answered
  // before it, or where the sorted column puts it.
  function placeOf(entry) {
    const { column, descending } = list.sort;
    if (!column) {
      return list.order.length;
    }
    let low = 0;
    let high = list.order.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (compareDevices(list.order[middle].device, entry.device, column, descending) <= 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

  function insertRow(entry) {
    const place = placeOf(entry);
    const next = list.order[place];
    list.order.splice(place, 0, entry);
    byId('devices').insertBefore(entry.row, next ? next.row : null);
  }

  function outOfPlace(entry) {
    const { column, descending } = list.sort;
    if (!column) {
      return false;
    }
    const at = list.order.indexOf(entry);
    const before = list.order[at - 1];
    const after = list.order[at + 1];
    return (before && compareDevices(before.device, entry.device, column, descending) > 0)
      || (after && compareDevices(entry.device, after.device, column, descending) > 0);
  }

  function chipButton(label, choose) {
    const chip = element('button', 'chip');
    chip.type = 'button';
    chip.append(element('span', 'chip-label', label), element('span', 'chip-count'));
    chip.addEventListener('click', choose);
    return chip;
  }

  function setChip(chip, count, pressed) {
    setText(chip.lastChild, count);
    chip.setAttribute('aria-pressed', String(pressed));
  }

  // The chips: one for each reach among the devices (or chosen), then the
  // gone ones, each with its count over the whole list. A chip stays the
  // same button while it is shown, keeping the focus.
  function showChips() {
    const counts = new Map();
    let gone = 0;
    for (const { device } of list.devices.values()) {
      counts.set(device.reach, (counts.get(device.reach) || 0) + 1);
      gone += device.present ? 0 : 1;
    }
    const reaches = new Set([...counts.keys(), ...list.finder.reaches]);
    const ordered = [...reaches].sort((a, b) => reachRank(a) - reachRank(b) || compareTexts(a, b));
    const chips = ordered.map((reach) => {
      if (!list.chips.has(reach)) {
        const chip = chipButton(reach, () => toggleReach(reach));
        chip.dataset.reach = reach;
        chip.title = REACH_TITLES[reach] || '';
        list.chips.set(reach, chip);
      }
      const chip = list.chips.get(reach);
      setChip(chip, counts.get(reach) || 0, list.finder.reaches.has(reach));
      return chip;
    });
    if (!list.goneChip) {
      list.goneChip = chipButton('gone', toggleGone);
      list.goneChip.title = 'Missed three searches in a row.';
    }
    setChip(list.goneChip, gone, list.finder.gone);
    const shown = [...chips, list.goneChip];
    const box = byId('chips');
    if (shown.length !== box.children.length || shown.some((chip, i) => box.children[i] !== chip)) {
      box.replaceChildren(...shown);
    }
  }

  function updateCount() {
    const all = list.devices.size;
    const shown = list.order.filter((entry) => !entry.row.hidden).length;
    const gone = [...list.devices.values()].filter((entry) => !entry.device.present).length;
    const listed = shown === all ? `${all}` : `${shown} of ${all}`;
    byId('device-count').textContent = all === 0 ? '' : gone ? `(${listed}, ${gone} gone)` : `(${listed})`;
    byId('devices-empty').hidden = all > 0;
    byId('devices-none').hidden = all === 0 || shown > 0;
    byId('device-table').hidden = shown === 0;
    showChips();
  }

  // Counts and chips once a frame, however many events it brings.
  function refreshSoon() {
    if (!list.refresh) {
      list.refresh = requestAnimationFrame(() => {
        list.refresh = 0;
        updateCount();
      });
    }
  }

  // Adds the device or changes its row where it stands (or moves it, when
  // a change takes it out of the sorted order).
  function putDevice(device) {
    const key = macKey(device.mac);
    let entry = list.devices.get(key);
    if (!entry) {
      entry = { device, ...newRow(key) };
      list.devices.set(key, entry);
      renderDevice(entry);
      insertRow(entry);
    } else {
      entry.device = device;
      renderDevice(entry);
      if (outOfPlace(entry)) {
        list.order.splice(list.order.indexOf(entry), 1);
        insertRow(entry);
      }
    }
    if (list.cursor === key || (list.cursor === null && list.order[0] === entry)) {
      entry.row.tabIndex = 0;
    }
    if (list.selected === key) {
      describeChosenDevice(device);
    }
  }

  function clearDevices() {
    list.devices.clear();
    list.order = [];
    byId('devices').replaceChildren();
    updateCount();
  }

  function showDevices(devices) {
    clearDevices();
    devices.forEach(putDevice);
    updateCount();
  }

  function onDeviceEvent(data) {
    const { event, ...device } = data;
    if (device.present === undefined) {
      device.present = event !== 'gone';
    }
    putDevice(device);
    refreshSoon();
  }

  // Shows the rows that match the search and the chips, the others hidden
  // in their place.
  function applyFinder() {
    for (const entry of list.order) {
      entry.row.hidden = !deviceShown(entry.device, list.finder);
    }
    updateCount();
  }

  function toggleReach(reach) {
    const reaches = list.finder.reaches;
    if (!reaches.delete(reach)) {
      reaches.add(reach);
    }
    applyFinder();
  }

  function toggleGone() {
    list.finder.gone = !list.finder.gone;
    applyFinder();
  }

  function sortBy(column) {
    const sort = list.sort;
    sort.descending = sort.column === column && !sort.descending;
    sort.column = column;
    list.order.sort((a, b) => compareDevices(a.device, b.device, column, sort.descending));
    byId('devices').append(...list.order.map((entry) => entry.row));
    for (const button of document.querySelectorAll('#device-table .sort')) {
      const sorted = button.dataset.column === column;
      button.parentNode.setAttribute('aria-sort', !sorted ? 'none' : sort.descending ? 'descending' : 'ascending');
    }
  }

  // The row the arrows stand on: marked, focused, and the one Tab comes back to.
  function moveCursor(entry) {
    const previous = list.devices.get(list.cursor);
    if (previous) {
      previous.row.classList.remove('cursor');
      previous.row.tabIndex = -1;
    }
    for (const row of byId('devices').querySelectorAll('tr[tabindex="0"]')) {
      row.tabIndex = -1;
    }
    list.cursor = macKey(entry.device.mac);
    entry.row.classList.add('cursor');
    entry.row.tabIndex = 0;
    entry.row.focus();
  }

  function entryOf(row) {
    return row ? list.devices.get(row.dataset.mac) : undefined;
  }

  // The next shown row from `row` in `direction` (1 down, -1 up).
  function shownRow(row, direction) {
    let next = direction > 0 ? row.nextElementSibling : row.previousElementSibling;
    while (next && next.hidden) {
      next = direction > 0 ? next.nextElementSibling : next.previousElementSibling;
    }
    return next;
  }

  function onListKey(event) {
    const row = event.target.closest('tr.device');
    if (!row) {
      return;
    }
    const moves = { ArrowDown: 1, ArrowUp: -1 };
    let target = null;
    if (event.key in moves) {
      target = shownRow(row, moves[event.key]);
    } else if (event.key === 'Home' || event.key === 'End') {
      const rows = [...byId('devices').children].filter((line) => !line.hidden);
      target = event.key === 'Home' ? rows[0] : rows[rows.length - 1];
    } else if (event.key === 'Enter' || event.key === ' ') {
      const entry = entryOf(row);
      if (entry && entry.device.configurable) {
        chooseDevice(row.dataset.mac);
      }
    } else {
      return;
    }
    event.preventDefault();
    if (target) {
      moveCursor(entryOf(target));
    }
  }

  function onListClick(event) {
    const entry = entryOf(event.target.closest('tr.device'));
    if (entry) {
      moveCursor(entry);
      if (entry.device.configurable) {
        chooseDevice(entry.row.dataset.mac);
      }
    }
  }

  async function searchAgain() {
    const button = byId('search');
    button.disabled = true;
    try {
      await api('POST', '/api/search', { json: {} });
      showProblem('');
    } catch (e) {
      showProblem(e.message);
    } finally {
      button.disabled = false;
    }
  }

  // ---- One device's settings

  const form = {
    mac: null,      // the chosen device's, as the server wrote it
    reads: 0,       // the latest settings read; older answers are dropped
    checks: 0,      // the same for the checks
    checkTimer: 0,
  };

  function describeChosenDevice(device) {
    byId('settings-device').textContent = `${device.ip} · ${device.mac} · ${device.description}`;
    const reach = byId('settings-reach');
    reach.textContent = device.reach === 'direct' ? '' : `Reach ${device.reach}. ${REACH_TITLES[device.reach] || ''}`;
    reach.hidden = device.reach === 'direct';
  }

  function chosenMode() {
    return document.querySelector('input[name="mode"]:checked').value;
  }

  function setMode(mode) {
    document.querySelector(`input[name="mode"][value="${mode === 'dhcp' ? 'dhcp' : 'static'}"]`).checked = true;
    byId('static-fields').disabled = mode === 'dhcp';
  }

  // The body of a settings change as the form holds it; an empty netmask or
  // gateway keeps the device's own.
  function settingsBody() {
    const mode = chosenMode();
    if (mode === 'dhcp') {
      return { mode };
    }
    const body = { mode, address: byId('address').value.trim() };
    for (const name of ['netmask', 'gateway']) {
      const value = byId(name).value.trim();
      if (value) {
        body[name] = value;
      }
    }
    return body;
  }

  function showChecks(problems) {
    for (const name of SETTINGS_FIELDS) {
      byId(`${name}-check`).textContent = problems[name] || '';
      byId(name).setAttribute('aria-invalid', String(Boolean(problems[name])));
    }
    const others = Object.keys(problems).filter((name) => !SETTINGS_FIELDS.includes(name));
    byId('other-checks').replaceChildren(...others.map((name) => element('li', 'check', problems[name])));
  }

  async function checkSettings() {
    const check = ++form.checks;
    try {
      const answer = await api('POST', '/api/check-settings', { json: settingsBody() });
      if (check === form.checks) {
        showChecks(answer.problems || {});
      }
    } catch (e) {
      if (check === form.checks) {
        showChecks({ check: e.message });
      }
    }
  }

  function checkSoon() {
    clearTimeout(form.checkTimer);
    form.checkTimer = setTimeout(checkSettings, CHECK_DELAY_MS);
  }

  function fillSettings(settings) {
    setMode(settings.mode);
    for (const name of SETTINGS_FIELDS) {
      byId(name).value = settings[name] || '';
    }
    showChecks({});
  }

  function setBusy(busy) {
    for (const id of ['save', 'reboot', 'reboot-yes']) {
      byId(id).disabled = busy;
    }
  }

  async function chooseDevice(key) {
    const entry = list.devices.get(key);
    if (!entry) {
      return;
    }
    const previous = list.devices.get(list.selected);
    list.selected = key;
    if (previous) {
      renderDevice(previous);
    }
    renderDevice(entry);
    if (list.cursor !== key) {
      moveCursor(entry);
    }
    byId('details-hint').hidden = true;
    byId('settings').hidden = false;
    byId('reboot-confirm').hidden = true;
    form.mac = entry.device.mac;
    describeChosenDevice(entry.device);
    fillSettings({ mode: 'static' });
    setOutcome(byId('settings-outcome'), 'Reading the settings…');
    setBusy(true);
    // One column (page.css): the settings are below the list, out of sight.
    if (window.matchMedia('(max-width: 699px)').matches) {
      byId('details').scrollIntoView({ block: 'start' });
    }
    await readSettings(form.mac);
  }

  async function readSettings(mac) {
    const read = ++form.reads;
    try {
      const settings = await api('GET', `${macPath(mac)}/settings`);
      if (read === form.reads) {
        fillSettings(settings);
        setOutcome(byId('settings-outcome'), '');
        setBusy(false);
      }
    } catch (e) {
      if (read === form.reads) {
        // Without the present settings there is nothing to change; a reboot
        // may still be asked for.
        setOutcome(byId('settings-outcome'), e.message, 'error');
        byId('reboot').disabled = false;
        byId('reboot-yes').disabled = false;
      }
    }
  }

  function settingsText(settings) {
    if (!settings) {
      return '';
    }
    if (settings.mode === 'dhcp') {
      return 'automatic address (DHCP)';
    }
    return `address ${settings.address}, netmask ${settings.netmask}, gateway ${settings.gateway}`;
  }

  async function saveSettings() {
    const outcome = byId('settings-outcome');
    setBusy(true);
    setOutcome(outcome, 'Writing the settings…');
    try {
      const answer = await api('PUT', `${macPath(form.mac)}/settings`, { json: settingsBody() });
      const restart = answer.rebooted ? 'It is restarting: search again to find it with them.' : 'It was not restarted.';
      setOutcome(outcome, `Written to ${answer.ip}: ${settingsText(answer.after)}. ${restart}`, 'ok');
    } catch (e) {
      setOutcome(outcome, e.message, 'error');
    } finally {
      setBusy(false);
    }
  }

  async function rebootDevice() {
    const outcome = byId('settings-outcome');
    byId('reboot-confirm').hidden = true;
    setBusy(true);
    setOutcome(outcome, 'Asking the device to restart…');
    try {
      const answer = await api('POST', `${macPath(form.mac)}/reboot`, { json: {} });
      setOutcome(outcome, `${answer.ip} is restarting.`, 'ok');
    } catch (e) {
      setOutcome(outcome, e.message, 'error');
    } finally {
      setBusy(false);
    }
  }

  // ---- Plans and their reports

  const run = {
    id: null,        // the apply shown
    dryRun: false,
    running: false,
    status: null,
    rows: [],
    held: null,      // its events that came while its report was being read
  };

  function outcomeBadge(outcome) {
    return element('span', `badge outcome outcome-${OUTCOME_KINDS[outcome] || 'quiet'}`, outcome);
  }

  function reportCell(label, content) {
    const cell = element('td');
    cell.dataset.label = label;
    if (content instanceof Node) {
      cell.append(content);
    } else {
      cell.textContent = content === null || content === undefined ? '–' : String(content);
    }
    return cell;
  }

  function reportRow(row) {
    const line = element('tr');
    line.dataset.mac = row.mac;
    line.dataset.outcome = row.outcome;
    line.append(reportCell('MAC', row.mac), reportCell('Before', row.ip_before), reportCell('After', row.ip_after),
      reportCell('Outcome', outcomeBadge(row.outcome)), reportCell('Detail', row.detail));
    return line;
  }

  function statusSentence() {
    const what = run.dryRun ? `Dry run ${run.id}` : `Apply ${run.id}`;
    if (run.running) {
      return [`${what} is running…`, ''];
    }
    switch (run.status) {
      case 0: return [`${what} has ended: every row of the plan ended as asked.`, 'ok'];
      case 1: return [`${what} has ended: some rows did not end as asked (marked red).`, 'error'];
      case 130: return [`${what} was stopped: the report says what was done to each device.`, 'error'];
      default: return [`${what} has ended with status ${run.status}.`, 'error'];
    }
  }

  function showRun() {
    byId('report-area').hidden = false;
    // A row not yet reported keeps its place empty.
    byId('report-rows').replaceChildren(...Array.from(run.rows, (row) => (row ? reportRow(row) : element('tr'))));
    const [sentence, kind] = statusSentence();
    setOutcome(byId('apply-status'), sentence, kind);
    byId('stop').hidden = !run.running;
    setRunButtons(run.running);
    byId('report-link').href = `/api/apply/${encodeURIComponent(run.id)}`;
    byId('report-link').download = `report-${run.id}.json`;
    byId('undo-link').href = `/api/apply/${encodeURIComponent(run.id)}/undo`;
    byId('undo-link').download = `undo-${run.id}.csv`;
    byId('undo-link').hidden = run.dryRun;
  }

  function onApplyRow(data) {
    const { id, row, ...fields } = data;
    run.rows[row] = fields;
    const lines = byId('report-rows');
    if (lines.children[row]) {
      lines.children[row].replaceWith(reportRow(fields));
    } else {
      showRun();
    }
  }

  function onApplyEnd(data) {
    run.running = false;
    run.status = data.status;
    showRun();
  }

  // Shows apply `id` from its report as the server has it now, then from
  // the events that came meanwhile, in their order.
  async function loadRun(id) {
    Object.assign(run, { id, dryRun: false, running: true, status: null, rows: [], held: [] });
    try {
      const report = await api('GET', `/api/apply/${encodeURIComponent(id)}`);
      if (run.id !== id) {
        return;
      }
      Object.assign(run, { dryRun: report.dry_run, running: report.running, status: report.status,
        rows: report.rows });
    } catch (e) {
      setOutcome(byId('apply-status'), e.message, 'error');
    }
    if (run.id !== id) {
      return;
    }
    const held = run.held;
    run.held = null;
    showRun();
    held.forEach(([name, data]) => onRunEvent(name, data));
  }

  function followRun(id) {
    if (run.id !== String(id)) {
      loadRun(String(id));
    }
  }

  function onRunEvent(name, data) {
    followRun(data.id);
    if (run.held) {
      run.held.push([name, data]);
    } else if (name === 'apply-row') {
      onApplyRow(data);
    } else {
      onApplyEnd(data);
    }
  }

  // One run at a time: the server refuses a second one while the first runs.
  function setRunButtons(disabled) {
    byId('dry-run').disabled = disabled;
    byId('apply').disabled = disabled;
  }

  function showPlanProblems(problems) {
    byId('plan-problems').replaceChildren(...(problems || []).map((line) => element('li', 'check', line)));
  }

  async function startRun(dryRun) {
    const plan = byId('plan').value;
    showPlanProblems([]);
    if (!plan.trim()) {
      setOutcome(byId('apply-status'), 'Paste a plan or choose a file first.', 'error');
      return;
    }
    setRunButtons(true);
    try {
      const answer = await api('POST', dryRun ? '/api/apply?dry_run=1' : '/api/apply', { text: plan });
      followRun(answer.id);
      // Its events may have ended it already; else its report sets them.
      if (!run.held) {
        setRunButtons(run.running);
      }
    } catch (e) {
      setOutcome(byId('apply-status'), e.message, 'error');
      showPlanProblems(e.body && e.body.problems);
      setRunButtons(false);
    }
  }

  async function stopRun() {
    if (!run.id) {
      return;
    }
    setOutcome(byId('apply-status'), 'Stopping: a device just written still gets its restart…');
    try {
      await api('DELETE', `/api/apply/${encodeURIComponent(run.id)}`);
    } catch (e) {
      setOutcome(byId('apply-status'), e.message, 'error');
    }
  }

  async function loadPresentPlan() {
    showPlanProblems([]);
    try {
      byId('plan').value = await api('GET', '/api/plan', { asText: true });
      setOutcome(byId('apply-status'), 'The present settings of every configurable device listed.', 'ok');
    } catch (e) {
      // Devices left out of the plan: the plan of the others, and why.
      if (e.body && typeof e.body.plan === 'string') {
        byId('plan').value = e.body.plan;
      }
      setOutcome(byId('apply-status'), e.message, 'error');
      showPlanProblems(e.body && e.body.problems);
    }
  }

  function readPlanFile() {
    const file = byId('plan-file').files[0];
    if (!file) {
      return;
    }
    const reader = new FileReader();
    reader.addEventListener('load', () => {
      byId('plan').value = reader.result;
      setOutcome(byId('apply-status'), `Read ${file.name}.`, 'ok');
    });
    reader.addEventListener('error', () => setOutcome(byId('apply-status'), `${file.name} could not be read.`, 'error'));
    reader.readAsText(file);
  }

  // ---- A plan made in the page: a row per device chosen from the list,
  // begun from its present settings and checked by the server as typed. The
  // plan's text (what is dry run and applied) is written from it.

  const planEdit = {
    rows: new Map(),  // MAC key -> { mac, row, fields, check, checks, timer }
    url: null,        // the download of the plan as it stands
  };

  const PLAN_HEADING = 'mac,mode,address,netmask,gateway';

  function csvField(value) {
    const text = String(value);
    return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
  }

  // The present plan's rows by MAC key: its lines hold no quoted field.
  function presentRows(csv) {
    const rows = new Map();
    for (const line of String(csv).split(/\r?\n/).slice(1)) {
      const [mac, mode, address, netmask, gateway] = line.split(',');
      if (mac) {
        rows.set(macKey(mac), { mode, address, netmask, gateway });
      }
    }
    return rows;
  }

  async function presentPlan() {
    try {
      return await api('GET', '/api/plan', { asText: true });
    } catch (e) {
      if (e.body && typeof e.body.plan === 'string') {
        return e.body.plan;
      }
      throw e;
    }
  }

  function planRowValues(entry) {
    const mode = entry.fields.mode.value;
    const [address, netmask, gateway] = SETTINGS_FIELDS.map((name) => (mode === 'dhcp' ? ''
      : entry.fields[name].value.trim()));
    return { mode, address, netmask, gateway };
  }

  function writePlan() {
    const lines = [...planEdit.rows.values()].map((entry) => {
      const { mode, address, netmask, gateway } = planRowValues(entry);
      return [entry.mac, mode, address, netmask, gateway].map(csvField).join(',');
    });
    const text = `${[PLAN_HEADING, ...lines].join('\r\n')}\r\n`;
    byId('plan').value = text;
    if (planEdit.url) {
      URL.revokeObjectURL(planEdit.url);
    }
    planEdit.url = URL.createObjectURL(new Blob([text], { type: 'text/csv' }));
    byId('plan-download').href = planEdit.url;
    byId('plan-edit').hidden = planEdit.rows.size === 0;
  }

  async function checkPlanRow(entry) {
    const check = ++entry.checks;
    const { mode, ...values } = planRowValues(entry);
    const body = { mode };
    for (const [name, value] of Object.entries(values)) {
      if (mode !== 'dhcp' && (value || name === 'address')) {
        body[name] = value;
      }
    }
    let problems;
    try {
      problems = (await api('POST', '/api/check-settings', { json: body })).problems || {};
    } catch (e) {
      problems = { check: e.message };
    }
    if (check !== entry.checks) {
      return;
    }
    for (const name of SETTINGS_FIELDS) {
      entry.fields[name].setAttribute('aria-invalid', String(Boolean(problems[name])));
      entry.fields[`${name}Check`].textContent = problems[name] || '';
    }
    const others = Object.keys(problems).filter((name) => !SETTINGS_FIELDS.includes(name));
    entry.check.textContent = others.map((name) => problems[name]).join(' ');
    entry.row.classList.toggle('has-problem', Object.keys(problems).length > 0);
  }

  function onPlanRowInput(entry) {
    const dhcp = entry.fields.mode.value === 'dhcp';
    for (const name of SETTINGS_FIELDS) {
      entry.fields[name].disabled = dhcp;
    }
    writePlan();
    clearTimeout(entry.timer);
    entry.timer = setTimeout(() => checkPlanRow(entry), CHECK_DELAY_MS);
  }

  function planCell(label, content) {
    const cell = element('td');
    cell.dataset.label = label;
    cell.append(...content);
    return cell;
  }

  function planInput(entry, name, value, label) {
    const input = element('input');
    Object.assign(input, { name, value: value || '', autocomplete: 'off', spellcheck: false, inputMode: 'decimal' });
    input.setAttribute('aria-label', `${label} of ${entry.mac}`);
    entry.fields[name] = input;
    entry.fields[`${name}Check`] = element('p', 'check');
    return planCell(label, [input, entry.fields[`${name}Check`]]);
  }

  function planModeSelect(entry, mode) {
    const select = element('select');
    select.name = 'mode';
    select.setAttribute('aria-label', `Mode of ${entry.mac}`);
    select.append(new Option('static', 'static'), new Option('DHCP', 'dhcp'));
    select.value = mode === 'dhcp' ? 'dhcp' : 'static';
    entry.fields.mode = select;
    return planCell('Mode', [select]);
  }

  function newPlanRow(device, present) {
    const entry = { mac: device.mac, row: element('tr'), fields: {}, check: element('p', 'check'), checks: 0,
      timer: 0 };
    const key = macKey(device.mac);
    entry.row.dataset.mac = key;
    const remove = element('button', 'remove', 'Remove');
    remove.type = 'button';
    remove.setAttribute('aria-label', `Remove ${device.mac} from the plan`);
    remove.addEventListener('click', () => {
      planEdit.rows.delete(key);
      entry.row.remove();
      writePlan();
    });
    const name = element('span', 'plan-device');
    name.append(element('span', 'ip', device.ip), element('span', 'mac', device.mac));
    entry.row.append(planCell('Device', [name, entry.check]), planModeSelect(entry, present.mode),
      planInput(entry, 'address', present.address, 'Address'), planInput(entry, 'netmask', present.netmask, 'Netmask'),
      planInput(entry, 'gateway', present.gateway, 'Gateway'), planCell('', [remove]));
    entry.row.addEventListener('input', () => onPlanRowInput(entry));
    entry.row.addEventListener('change', () => onPlanRowInput(entry));
    for (const field of SETTINGS_FIELDS) {
      entry.fields[field].disabled = present.mode === 'dhcp';
    }
    return entry;
  }

  // Adds the configurable devices the list shows (narrowed by the search
  // and the chips) to the plan, each with its present settings.
  async function planShownDevices() {
    const status = byId('plan-edit-status');
    const chosen = list.order.filter((entry) => !entry.row.hidden && entry.device.configurable
      && entry.device.present && !planEdit.rows.has(macKey(entry.device.mac)));
    if (chosen.length === 0) {
      setOutcome(status, 'No device of the list to add: narrow it to the devices to plan, present and configurable.',
        'error');
      return;
    }
    setOutcome(status, 'Reading the present settings…');
    let present;
    try {
      present = presentRows(await presentPlan());
    } catch (e) {
      setOutcome(status, e.message, 'error');
      return;
    }
    const added = chosen.filter((entry) => present.has(macKey(entry.device.mac)));
    for (const { device } of added) {
      const row = newPlanRow(device, present.get(macKey(device.mac)));
      planEdit.rows.set(macKey(device.mac), row);
      byId('plan-rows').append(row.row);
    }
    writePlan();
    const left = chosen.length - added.length;
    const unread = left ? ` ${left} left out: their settings could not be read.` : '';
    setOutcome(status, `${added.length} added to the plan.${unread}`, left ? 'error' : 'ok');
  }

  function dateText(date) {
    const two = (number) => String(number).padStart(2, '0');
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  }

  // The present settings of every device as a plan file named with the day.
  async function downloadPresent() {
    try {
      const url = URL.createObjectURL(new Blob([await presentPlan()], { type: 'text/csv' }));
      const link = element('a');
      link.href = url;
      link.download = `plan-${dateText(new Date())}.csv`;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    } catch (e) {
      setOutcome(byId('plan-edit-status'), e.message, 'error');
    }
  }

  // ---- A phone joins by a code: the page's own address with the token,
  // which the server gives only to a request that showed it, drawn as a QR
  // code by the vendored qrcode-generator.

  const QUIET_MODULES = 4;
  const MODULE_PX = 6;

  function drawCode(canvas, text) {
    const code = window.qrcode(0, 'M');
    code.addData(text);
    code.make();
    const modules = code.getModuleCount();
    const side = (modules + 2 * QUIET_MODULES) * MODULE_PX;
    canvas.width = side;
    canvas.height = side;
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, side, side);
    context.fillStyle = '#000000';
    for (let row = 0; row < modules; ++row) {
      for (let column = 0; column < modules; ++column) {
        if (code.isDark(row, column)) {
          context.fillRect((column + QUIET_MODULES) * MODULE_PX, (row + QUIET_MODULES) * MODULE_PX, MODULE_PX,
            MODULE_PX);
        }
      }
    }
  }

  function showJoin(shown) {
    byId('join-panel').hidden = !shown;
    byId('join').setAttribute('aria-expanded', String(shown));
    if (!shown) {
      // Not left drawn where nobody looks.
      const canvas = byId('join-code');
      canvas.width = 0;
      canvas.height = 0;
    }
  }

  async function toggleJoin() {
    if (!byId('join-panel').hidden) {
      showJoin(false);
      return;
    }
    byId('join-problem').textContent = '';
    try {
      const answer = await api('GET', '/api/join');
      drawCode(byId('join-code'), `${window.location.origin}${answer.path}`);
      byId('join-address').textContent = `It opens ${window.location.origin}/ with the access token.`;
      showJoin(true);
    } catch (e) {
      showJoin(true);
      byId('join-problem').textContent = e.message;
    }
  }

  // ---- The event stream

  const stream = {
    source: null,
    held: null,     // events that came while the device list was being read
    syncs: 0,
  };

  function handleEvent(name, data) {
    if (name === 'device') {
      onDeviceEvent(data);
    } else if (name === 'search') {
      clearDevices();
    } else {
      onRunEvent(name, data);
    }
  }

  function receive(name, text) {
    let data;
    try {
      data = JSON.parse(text);
    } catch (e) {
      return;
    }
    if (stream.held) {
      stream.held.push([name, data]);
    } else {
      handleEvent(name, data);
    }
  }

  // Reads the list once the stream is open, and then the events that came
  // while it was read: none is lost between the two.
  async function synchronize() {
    const sync = ++stream.syncs;
    stream.held = [];
    try {
      const devices = await api('GET', '/api/devices');
      if (sync === stream.syncs) {
        showDevices(devices);
        showProblem('');
      }
    } catch (e) {
      if (sync === stream.syncs) {
        showProblem(e.status === 401 ? '' : e.message);
      }
    }
    if (sync !== stream.syncs) {
      return;
    }
    if (run.id) {
      loadRun(run.id);
    }
    const held = stream.held;
    stream.held = null;
    held.forEach(([name, data]) => handleEvent(name, data));
  }

  function setConnection(text, kind) {
    const node = byId('connection');
    node.textContent = text;
    node.className = `connection ${kind}`;
  }

  function connect() {
    const source = new EventSource('/api/events');
    stream.source = source;
    source.addEventListener('open', () => {
      setConnection('Live', 'live');
      synchronize();
    });
    source.addEventListener('error', () => {
      if (source.readyState === EventSource.CLOSED) {
        setConnection('Not connected', 'down');
        reconnectLater();
      } else {
        setConnection('Reconnecting…', 'down');
      }
    });
    for (const name of ['device', 'search', 'apply-row', 'apply-end']) {
      source.addEventListener(name, (event) => receive(name, event.data));
    }
  }

  // A stream the server refused is not retried by the browser: ask once
  // more later, unless the page lacks the access token.
  async function reconnectLater() {
    try {
      await api('GET', '/api/devices');
    } catch (e) {
      if (e.status === 401) {
        return;
      }
    }
    setTimeout(connect, RECONNECT_MS);
  }

  // ---- Start

  function start() {
    byId('search').addEventListener('click', searchAgain);
    byId('join').addEventListener('click', toggleJoin);
    byId('join-close').addEventListener('click', () => showJoin(false));
    byId('filter').addEventListener('input', (event) => {
      list.finder.text = event.target.value;
      applyFinder();
    });
    for (const button of document.querySelectorAll('#device-table .sort')) {
      button.addEventListener('click', () => sortBy(button.dataset.column));
    }
    byId('devices').addEventListener('click', onListClick);
    byId('devices').addEventListener('keydown', onListKey);
    const settings = byId('settings');
    settings.addEventListener('submit', (event) => event.preventDefault());
    settings.addEventListener('input', checkSoon);
    settings.addEventListener('change', (event) => {
      if (event.target.name === 'mode') {
        setMode(chosenMode());
      }
    });
    byId('save').addEventListener('click', saveSettings);
    byId('reboot').addEventListener('click', () => { byId('reboot-confirm').hidden = false; });
    byId('reboot-no').addEventListener('click', () => { byId('reboot-confirm').hidden = true; });
    byId('reboot-yes').addEventListener('click', rebootDevice);
    byId('plan-file').addEventListener('change', readPlanFile);
    byId('plan-load').addEventListener('click', loadPresentPlan);
    byId('plan-add').addEventListener('click', planShownDevices);
    byId('plan-present').addEventListener('click', downloadPresent);
    byId('dry-run').addEventListener('click', () => startRun(true));
    byId('apply').addEventListener('click', () => startRun(false));
    byId('stop').addEventListener('click', stopRun);
    updateCount();
    connect();
  }

  start();
}());
