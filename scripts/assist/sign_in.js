  // ---------------------------------------------------------------------------
  // Sign-in state and sign-out.
  // ---------------------------------------------------------------------------

  function loginStatus() {
    if (anyShownForSignIn(QR_SELECTOR)) {
      delete window.__quorinContactLookup;
      return { status: 'signed-out' };
    }
    if (
      anyShownForSignIn(CHAT_LIST_SELECTOR) ||
      (anyShownForSignIn(SETTINGS_SELECTOR) && anyShownForSignIn(PROFILE_SELECTOR))
    ) {
      return { status: 'signed-in' };
    }
    const phoneLabels = PHONE_LINK_LABELS.map((label) => label.toLowerCase());
    for (const element of document.querySelectorAll(PHONE_LINK_SELECTOR)) {
      if (!shownForSignIn(element) || element.closest('#main')) continue;
      const name = (element.getAttribute('aria-label') || element.textContent || '').trim();
      if (phoneLabels.includes(name.toLowerCase())) {
        delete window.__quorinContactLookup;
        return { status: 'signed-out' };
      }
    }
    return { status: 'checking' };
  }

  function controlName(element) {
    const name = element.getAttribute('aria-label') || element.getAttribute('title') || element.innerText || '';
    return name.replace(/\s+/g, ' ').trim();
  }

  function findControl(root, names) {
    if (!root) return null;
    const wanted = names.map((name) => name.toLowerCase());
    for (const element of root.querySelectorAll(CONTROL_SELECTOR)) {
      if (!shownForSignIn(element) || element.closest(CONTROL_EXCLUDED_SELECTOR)) continue;
      if (wanted.includes(controlName(element).toLowerCase())) return element;
    }
    return null;
  }

  function clickLogoutEntry() {
    const entry = findControl(document, LOGOUT_NAMES);
    if (!entry) return false;
    click(entry);
    window.__velmarLogoutStatus = 'requested';
    return true;
  }

  function logout() {
    if (window.__velmarLogoutStatus === 'opening') return { status: 'opening' };
    if (clickLogoutEntry()) return { status: 'requested' };

    const menu = findControl(document.querySelector('#side'), MENU_NAMES);
    const settings = findControl(document, SETTINGS_NAMES);
    if (!menu && !settings) return { status: 'unavailable' };

    window.__velmarLogoutStatus = 'opening';
    click(menu || settings);
    const startedAt = performance.now();
    let settingsClicked = !menu;
    const timer = setInterval(() => {
      if (clickLogoutEntry()) {
        clearInterval(timer);
        return;
      }
      const elapsed = performance.now() - startedAt;
      if (!settingsClicked && settings && elapsed > LOGOUT_SETTINGS_AFTER_MS) {
        // The menu had no log-out entry: close it and try the settings page.
        settingsClicked = true;
        if (menu.getAttribute('aria-expanded') === 'true') click(menu);
        click(settings);
      }
      if (elapsed > LOGOUT_GIVE_UP_MS) {
        clearInterval(timer);
        window.__velmarLogoutStatus = 'unavailable';
      }
    }, LOGOUT_TICK_MS);
    return { status: 'opening' };
  }

