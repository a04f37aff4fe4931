  // ---------------------------------------------------------------------------
  // Element index.
  //
  // The snapshot asks every row for its elements of several selector sets. Native
  // matching of a long selector list costs the same per element whether asked per row
  // or for the whole panel, so each node is queried once with a short prefilter (every
  // selector of the sets needs one of these attributes, tags or classes) and the sets are
  // matched in script against the attributes read once per element. The index is only
  // valid while the page does not change except by removals (removed elements are
  // skipped through isConnected); the prelude and the snapshot use it, everything else
  // queries the DOM directly.
  // ---------------------------------------------------------------------------

  const SIMPLE_SELECTOR =
    /^([a-z][a-z0-9-]*)?(?:\.([A-Za-z_][\w-]*))?(?:\[([a-z][a-z0-9-]*)(?:([\^*]?=)"([^"\\]*)"(\s+i)?)?\])?$/;

  function asciiLower(value) {
    return value.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());
  }

  function compileSelector(selector) {
    const match = SIMPLE_SELECTOR.exec(selector.trim());
    if (!match || !(match[1] || match[2] || match[3])) return null;
    const [, tag, className, attribute, operator, rawValue, insensitive] = match;
    const value = insensitive ? asciiLower(rawValue) : rawValue;
    return {
      key: attribute ? `[${attribute}]` : className ? `.${className}` : tag,
      // `keyed` is what the key gives for the element: the attribute's value, or
      // whether the class or tag is there.
      test(element, keyed) {
        if (tag && element.localName !== tag) return false;
        if (className && !element.classList.contains(className)) return false;
        if (!attribute) return true;
        let actual = keyed;
        if (!operator) return true;
        if (insensitive) actual = asciiLower(actual);
        if (operator === '=') return actual === value;
        if (value === '') return false;
        return operator === '^=' ? actual.startsWith(value) : actual.includes(value);
      },
    };
  }

  function compileSets(selectors) {
    const sets = [];
    for (const selector of selectors) {
      const parts = selector.split(',').map(compileSelector);
      if (parts.every(Boolean)) sets.push({ selector, parts });
    }
    return sets;
  }

  const INDEXED_SETS = compileSets([
    ...new Set([
      voiceSelector,
      videoSelector,
      viewOnceSelector,
      quoteSelector,
      bodySelector,
      noteSelector,
      TEXT_EXCLUDED_SELECTOR,
    ]),
  ]);

  let elementIndex = null;
  const NO_ELEMENTS = [];

  function createElementIndex(sets) {
    const bySelector = new Map(sets.map((set, position) => [set.selector, position]));
    // Tests grouped by prefilter key, so an element is only tested against the
    // selectors whose attribute, class or tag it has.
    const byKey = new Map();
    sets.forEach((set, position) => {
      for (const part of set.parts) {
        if (!byKey.has(part.key)) byKey.set(part.key, []);
        byKey.get(part.key).push({ bit: 1 << position, part });
      }
    });
    const attributeKeys = new Map();
    const classKeys = [];
    const tagKeys = new Map();
    for (const [key, tests] of byKey) {
      if (key[0] === '[') attributeKeys.set(key.slice(1, -1), tests);
      else if (key[0] === '.') classKeys.push([key.slice(1), tests]);
      else tagKeys.set(key, tests);
    }
    const prefilter = [...byKey.keys()].join(',');
    // Per node: the prefiltered elements under it, their set masks, the union of the
    // masks, and the per-set lists made on first use.
    const contents = new Map();
    const classes = new Map();
    const NOTHING = [];
    let changed = false;

    function apply(tests, element, keyed, mask) {
      for (let at = 0; at < tests.length; at += 1) {
        const { bit, part } = tests[at];
        if (!(mask & bit) && part.test(element, keyed)) mask |= bit;
      }
      return mask;
    }

    // One attribute-name read per element, then only the keys it has.
    function classify(element) {
      let mask = 0;
      const names = element.getAttributeNames();
      for (let at = 0; at < names.length; at += 1) {
        const name = names[at];
        const tests = attributeKeys.get(name);
        if (tests) mask = apply(tests, element, element.getAttribute(name), mask);
        if (name === 'class') {
          for (const [className, classTests] of classKeys) {
            if (element.classList.contains(className)) mask = apply(classTests, element, true, mask);
          }
        }
      }
      const tagTests = tagKeys.get(element.localName);
      if (tagTests) mask = apply(tagTests, element, true, mask);
      return mask;
    }

    function contentsOf(node) {
      let entry = contents.get(node);
      if (entry === undefined) {
        const found = node.querySelectorAll(prefilter);
        const count = found.length;
        const elements = new Array(count);
        const masks = new Array(count);
        let union = 0;
        for (let at = 0; at < count; at += 1) {
          const element = found[at];
          let mask = classes.get(element);
          if (mask === undefined) {
            mask = classify(element);
            classes.set(element, mask);
          }
          elements[at] = element;
          masks[at] = mask;
          union |= mask;
        }
        entry = { elements, masks, union, lists: null };
        contents.set(node, entry);
      }
      return entry;
    }

    return {
      // Elements under node matching selector, in document order (not to be modified);
      // null for a selector outside the index.
      all(node, selector) {
        const position = bySelector.get(selector);
        if (position === undefined) return null;
        const entry = contentsOf(node);
        const bit = 1 << position;
        if (!(entry.union & bit)) return NOTHING;
        if (!entry.lists) entry.lists = [];
        let list = entry.lists[position];
        if (!list) {
          list = [];
          for (let at = 0; at < entry.masks.length; at += 1) {
            if (entry.masks[at] & bit) list.push(entry.elements[at]);
          }
          entry.lists[position] = list;
        }
        return changed ? list.filter((element) => element.isConnected) : list;
      },
      removed() {
        changed = true;
      },
    };
  }

  // The index holds while the page changes only by removals reported to it. A step that
  // may do other DOM work (stopping the playback watch, detaching a voice-note operation)
  // is followed by renewElementIndex, which starts the index afresh when anything changed
  // since it was built; the observer only collects records and is read synchronously.
  let indexWatch = null;

  function openElementIndex() {
    closeElementIndex();
    elementIndex = createElementIndex(INDEXED_SETS);
    indexWatch = new MutationObserver(() => {});
    indexWatch.observe(document, { subtree: true, childList: true, attributes: true });
  }

  function closeElementIndex() {
    if (indexWatch) indexWatch.disconnect();
    indexWatch = null;
    elementIndex = null;
  }

  function renewElementIndex() {
    if (!elementIndex || !indexWatch || indexWatch.takeRecords().length === 0) return;
    elementIndex = createElementIndex(INDEXED_SETS);
  }

  function removeElement(element) {
    element.remove();
    if (elementIndex) elementIndex.removed();
  }

  function queryAll(root, selector) {
    const indexed = elementIndex && elementIndex.all(root, selector);
    return indexed || Array.from(root.querySelectorAll(selector));
  }

  function queryFirst(root, selector) {
    if (!elementIndex) return root.querySelector(selector);
    const indexed = elementIndex.all(root, selector);
    return indexed ? indexed[0] || null : root.querySelector(selector);
  }

