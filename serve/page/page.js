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

  // ---- The device list

  const list = {
    devices: new Map(),  // MAC key -> { device, item }
    selected: null,      // MAC key of the device whose settings are shown
  };

  function deviceContent(device) {
    const reach = element('span', `badge reach reach-${device.reach}`, device.reach);
    reach.title = REACH_TITLES[device.reach] || '';
    const top = element('span', 'device-top');
    top.append(element('span', 'ip', device.ip), reach);
    if (!device.present) {
      top.append(element('span', 'badge gone', 'gone'));
    }
    const middle = element('span', 'device-meta');
    middle.append(element('span', 'mac', device.mac), element('span', 'version', `version ${device.versionText}`));
    const parts = [top, middle, element('span', 'description', device.description)];
    if (!device.configurable) {
      parts.push(element('span', 'note', 'Too old for its settings to be configured here.'));
    }
    return parts;
  }

  function renderDevice(entry) {
    const { device, item } = entry;
    const key = macKey(device.mac);
    let control = item.firstChild;
    if (!control || (control.tagName === 'BUTTON') !== Boolean(device.configurable)) {
      control = device.configurable ? element('button', 'device') : element('div', 'device');
      if (device.configurable) {
        control.type = 'button';
        control.addEventListener('click', () => chooseDevice(key));
      }
      item.replaceChildren(control);
    }
    control.replaceChildren(...deviceContent(device));
    control.classList.toggle('is-gone', !device.present);
    control.classList.toggle('selected', list.selected === key);
    control.dataset.mac = key;
    if (device.configurable) {
      control.setAttribute('aria-pressed', String(list.selected === key));
    }
  }

  function updateCount() {
    const all = list.devices.size;
    const gone = [...list.devices.values()].filter((entry) => !entry.device.present).length;
    byId('device-count').textContent = all === 0 ? '' : gone ? `(${all}, ${gone} gone)` : `(${all})`;
    byId('devices-empty').hidden = all > 0;
  }

  // Adds the device or changes its row where it stands.
  function putDevice(device) {
    const key = macKey(device.mac);
    let entry = list.devices.get(key);
    if (!entry) {
      entry = { device, item: element('li') };
      list.devices.set(key, entry);
      byId('devices').append(entry.item);
    }
    entry.device = device;
    renderDevice(entry);
    if (list.selected === key) {
      describeChosenDevice(device);
    }
  }

  function clearDevices() {
    list.devices.clear();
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
    updateCount();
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
    byId('dry-run').addEventListener('click', () => startRun(true));
    byId('apply').addEventListener('click', () => startRun(false));
    byId('stop').addEventListener('click', stopRun);
    updateCount();
    connect();
  }

  start();
}());
