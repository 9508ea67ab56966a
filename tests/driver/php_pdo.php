<?php
// PHP's PDO_ODBC and odbc_* functions (on unixODBC) through the driver with
// the driver's own cursors: connections by DSN and by a DSN-less string,
// positional and named parameters, text and bytea past 256 bytes, long text
// past the column sizes and past odbc_result()'s 4096 bytes, NULLs, a
// committed and a rolled-back transaction, a server error's state and text,
// the fetch styles and several result sets; a bytea past odbc_result()'s
// read length in the escape output. Without the setting unixODBC's
// cursor library comes in and loses values; one case shows that it still does.
// Run under with_gateway.sh and with_dialect.sh: php -n php_pdo.php DRIVER.so MESSAGES_DIR [PRELOAD].
// Prints "FAIL ..." per failed check.

$extensions = ['-d', 'extension=pdo', '-d', 'extension=odbc', '-d', 'extension=pdo_odbc'];
[$script, $so, $messages] = $argv;
// A sanitizer build of the driver needs its runtimes loaded before PHP's. PHP
// loads its extensions with RTLD_DEEPBIND, which the sanitizer refuses: PRELOAD
// takes that flag off, and must come first.
if (!getenv('LD_PRELOAD')) {
    $libraries = preg_split('/\s+/', (string) shell_exec('ldd ' . escapeshellarg($so)));
    // clang's driver object does not name its runtime: the build does.
    $asan = getenv('PLENTH_ASAN_RUNTIME') ?: (array_values(preg_grep('#/libasan#', $libraries))[0] ?? '');
    if ($asan !== '') {
        $preload = array_merge(isset($argv[3]) ? [$argv[3]] : [], [$asan],
                               array_values(preg_grep('#/libstdc\+\+#', $libraries)));
        $env = getenv();
        $env['LD_PRELOAD'] = implode(' ', $preload);
        $env['ASAN_OPTIONS'] = 'detect_leaks=0:verify_asan_link_order=0';
        // The system allocator, so that the sanitizer sees PHP's own buffers.
        $env['USE_ZEND_ALLOC'] = '0';
        pcntl_exec(PHP_BINARY, array_merge(['-n'], $extensions, $argv), $env);
        echo "FAIL exec\n";
        exit(1);
    }
}

$dir = getenv('PLENTH_TEST_DIR');
$port = getenv('PLENTH_GATEWAY_PORT');
file_put_contents("$dir/odbcinst.ini", "[Orvane Plenth]\nDriver=$so\n");
file_put_contents("$dir/odbc.ini", "[ODBC Data Sources]\nplenth=Orvane Plenth\n\n[plenth]\nDriver=Orvane Plenth\n"
    . "Server=127.0.0.1\nPort=$port\nDatabase=postgres\nSSLmode=disable\n");
file_put_contents("$dir/driver.ini", "[Driver]\nErrorMessagesPath=$messages\nDRIVERMANAGERENCODING=UTF-16\n"
    . "ANSIENCODING=UTF-8\n");
foreach (['ODBCSYSINI' => $dir, 'ODBCINI' => "$dir/odbc.ini", 'HOME' => $dir, 'TMPDIR' => $dir,
          'TALVIK_ORVANEPLENTH_ODBC_INI' => "$dir/driver.ini"] as $name => $value)
    putenv("$name=$value");

$failures = 0;
function check($ok, $what)
{
    global $failures;
    if ($ok)
        return;
    echo "FAIL $what\n";
    $failures++;
}
function show($value)
{
    $text = var_export($value, true);
    return strlen($text) > 200 ? substr($text, 0, 200) . '...' : $text;
}

const USER = 'scram_user';
const PASSWORD = 'scram_user_pw';
// What every PDO application on this driver sets.
const DRIVER_CURSORS = [PDO::ODBC_ATTR_USE_CURSOR_LIBRARY => PDO::ODBC_SQL_USE_DRIVER];
function connect($dsn, $options = DRIVER_CURSORS)
{
    return new PDO($dsn, USER, PASSWORD, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION] + $options);
}

$name = 'gr' . "\u{fc}\u{df}" . 'e ' . "\u{2713} " . str_repeat('abcdefghij', 40);
$body = '';
for ($i = 0; $i < 1000; $i++)
    $body .= chr(($i * 7) % 256);

try {
    $db = connect('odbc:plenth');
    $other = connect("odbc:Driver={Orvane Plenth};Server=127.0.0.1;Port=$port;Database=postgres;SSLmode=disable");
    check($other->query('select current_user')->fetchColumn() === USER, 'DSN-less connection');
    // SQL_DBMS_VER in ODBC's "##.##.####" form.
    $number = (int) $db->query('show server_version_num')->fetchColumn();
    $version = sprintf('%02d.%02d.%04d', intdiv($number, 10000), $number % 10000, 0);
    check($db->getAttribute(PDO::ATTR_SERVER_VERSION) === $version,
          'server version ' . show($db->getAttribute(PDO::ATTR_SERVER_VERSION)) . " for $number");

    $db->exec('create table php_t (id int4 primary key, name text, body bytea)');
    $insert = $db->prepare('insert into php_t values (?, ?, ?)');
    $insert->bindValue(1, 1, PDO::PARAM_INT);
    $insert->bindValue(2, $name);
    $insert->bindValue(3, $body, PDO::PARAM_LOB);
    check($insert->execute() && $insert->rowCount() === 1, 'insert 1');
    $insert->bindValue(1, 2, PDO::PARAM_INT);
    $insert->bindValue(2, null, PDO::PARAM_NULL);
    $insert->bindValue(3, null, PDO::PARAM_NULL);
    check($insert->execute(), 'insert 2');

    // A positional parameter; text and bytea past 256 bytes are read with
    // SQLGetData, and bytea as SQL_C_CHAR comes as hexadecimal digits.
    $select = $db->prepare('select id, name, length(body) as n, body from php_t where id = ?');
    $select->execute([1]);
    $row = $select->fetch(PDO::FETCH_ASSOC);
    check($row && array_keys($row) === ['id', 'name', 'n', 'body'], 'columns ' . show($row ? array_keys($row) : $row));
    check($row && $row['id'] === '1' && $row['n'] === '1000', 'row 1 ' . show($row));
    check($row && $row['name'] === $name, 'long text ' . show($row['name'] ?? null));
    $hex = strtolower((string) ($row['body'] ?? ''));
    check($hex === bin2hex($body), 'long bytea: ' . strlen($hex) . ' digits, first difference at '
          . strspn($hex ^ bin2hex($body), "\0"));
    check($select->fetch() === false, 'one row');

    // A named parameter, and NULLs.
    $named = $db->prepare('select id, name, body, :tag::text as tag from php_t where id = :id');
    $named->bindValue(':id', 2, PDO::PARAM_INT);
    $named->bindValue(':tag', 'named');
    $named->execute();
    $row = $named->fetch(PDO::FETCH_ASSOC);
    check($row === ['id' => '2', 'name' => null, 'body' => null, 'tag' => 'named'], 'NULLs ' . show($row));

    // One transaction committed, one rolled back, as another connection sees them.
    $db->beginTransaction();
    $db->exec("insert into php_t values (10, 'kept', null)");
    check($db->inTransaction(), 'in a transaction');
    $db->commit();
    $db->beginTransaction();
    $db->exec("insert into php_t values (11, 'dropped', null)");
    check($other->query('select count(*) from php_t where id = 11')->fetchColumn() === '0', 'uncommitted row seen');
    $db->rollBack();
    check(!$db->inTransaction(), 'after the rollback');
    $ids = $other->query('select id from php_t order by id')->fetchAll(PDO::FETCH_COLUMN);
    check($ids === ['1', '2', '10'], 'committed rows ' . show($ids));

    // A server error's SQLSTATE and text; the connection goes on.
    try {
        $db->query('select * from php_missing');
        check(false, 'missing table accepted');
    } catch (PDOException $e) {
        check($e->getCode() === '42P01' && ($e->errorInfo[0] ?? '') === '42P01', 'SQLSTATE ' . show($e->errorInfo));
        check(strpos($e->errorInfo[2] ?? '', 'php_missing') !== false, 'message ' . show($e->getMessage()));
    }
    check($db->query("select 'again'")->fetchColumn() === 'again', 'runs after an error');

    // Fetch styles.
    check($db->query('select count(*) from php_t')->fetchColumn() === '3', 'fetchColumn');
    $all = $db->query('select id, name from php_t where id <> 1 order by id')->fetchAll(PDO::FETCH_ASSOC);
    check($all === [['id' => '2', 'name' => null], ['id' => '10', 'name' => 'kept']], 'fetchAll ' . show($all));
    $numbers = $db->query('select g, g * 2 from generate_series(1, 3) g')->fetchAll(PDO::FETCH_NUM);
    check($numbers === [['1', '2'], ['2', '4'], ['3', '6']], 'FETCH_NUM ' . show($numbers));

    // Several result sets. PDO_ODBC frees the buffers it bound for a result
    // without unbinding them, so each result here binds again every column
    // that an earlier one bound.
    $many = $db->query("select 1 as a; select 'two'::varchar(10) as b, repeat('z', 300) as c; "
                       . 'select 3 as d, null::int4 as e');
    $results = [$many->fetchAll(PDO::FETCH_ASSOC)];
    while ($many->nextRowset())
        $results[] = $many->fetchAll(PDO::FETCH_ASSOC);
    check($results === [[['a' => '1']], [['b' => 'two', 'c' => str_repeat('z', 300)]], [['d' => '3', 'e' => null]]],
          'results after fetchAll ' . show($results));
    // The next result after fetch() took a result's last row.
    $many = $db->query('select 1 as a; select 2 as a, 20 as b');
    $first = $many->fetch(PDO::FETCH_ASSOC);
    $more = $many->nextRowset();
    $second = $more ? $many->fetch(PDO::FETCH_ASSOC) : false;
    check($first === ['a' => '1'] && $more && $second === ['a' => '2', 'b' => '20'],
          'result after the last row ' . show([$first, $more, $second]));
    $many = null;

    // Long text as PDO sends it (always in pieces, with the size that
    // SQLDescribeParam gives), by bindValue and as a LOB, stored as given:
    // the server's own length and md5, and the value read back.
    $db->exec('create temp table php_long (id int4, t text)');
    $texts = [str_repeat('x', 8191), str_repeat('x', 100000), str_repeat("\u{1F600}", 5000)];
    $number = 0;
    foreach ($texts as $text) {
        foreach ([PDO::PARAM_STR, PDO::PARAM_LOB] as $kind) {
            $characters = preg_match_all('/./su', $text);
            $label = "$characters characters of " . bin2hex(substr($text, 0, 1))
                . ($kind === PDO::PARAM_LOB ? ' as a LOB' : '');
            try {
                $long = $db->prepare('insert into php_long values (?, ?)');
                $long->bindValue(1, ++$number, PDO::PARAM_INT);
                $long->bindValue(2, $text, $kind);
                $long->execute();
            } catch (PDOException $e) {
                check(false, "insert $label: " . $e->getMessage());
                continue;
            }
            $back = $db->prepare('select length(t), md5(t), t from php_long where id = ?');
            $back->execute([$number]);
            $row = $back->fetch(PDO::FETCH_NUM);
            check($row && $row[0] === (string) $characters && $row[1] === md5($text),
                  "stored $label: " . show($row ? [$row[0], $row[1]] : $row));
            check($row && $row[2] === $text, "read back $label: " . strlen($row[2] ?? '') . ' bytes');
        }
    }

    // The odbc_* functions: the driver's cursors are their default.
    $plain = odbc_connect('plenth', USER, PASSWORD, SQL_CUR_USE_DRIVER);
    check($plain !== false, 'odbc_connect ' . odbc_errormsg());
    if ($plain !== false) {
        $result = odbc_exec($plain, 'select id, name from php_t where id = 1');
        $row = $result ? odbc_fetch_array($result) : false;
        check($row === ['id' => '1', 'name' => $name], 'odbc_fetch_array ' . show($row));
        // odbc_result() reads a long column into a buffer of odbc.defaultlrl
        // (4096) bytes and, given the whole length, returns that buffer: the
        // first 4095 bytes and the terminator. SQL_NO_TOTAL made it false.
        $long = str_repeat("\u{e9}x", 2500);
        $result = odbc_exec($plain, "select repeat('\u{e9}x', 2500)");
        $value = $result && odbc_fetch_row($result) ? odbc_result($result, 1) : false;
        check(is_string($value) && strlen($value) === 4096 && substr($value, 0, 4095) === substr($long, 0, 4095),
              'odbc_result of 7500 bytes: ' . show($value === false ? false : strlen($value)) . ' '
              . odbc_errormsg($plain));
        odbc_close($plain);
    }
    // odbc_result() of a bytea past odbc_longreadlen(), in the escape output
    // of the dialect database: given the whole length, the first bytes, as
    // for text. SQL_NO_TOTAL made it false.
    $escape = odbc_connect("Driver={Orvane Plenth};Server=127.0.0.1;Port=$port;Database=dialect;SSLmode=disable",
                           USER, PASSWORD, SQL_CUR_USE_DRIVER);
    check($escape !== false, 'odbc_connect to the dialect database ' . odbc_errormsg());
    if ($escape !== false) {
        $output = odbc_exec($escape, 'show bytea_output');
        check($output && odbc_fetch_row($output) && odbc_result($output, 1) === 'escape', 'bytea_output escape');
        $bytes = '';
        for ($i = 0; $i < 100; $i++)
            $bytes .= chr(($i * 37 + 92) % 256);
        $result = odbc_exec($escape, "select decode('" . bin2hex($bytes) . "', 'hex'), octet_length(decode('"
                            . bin2hex($bytes) . "', 'hex'))");
        $value = false;
        if ($result && odbc_fetch_row($result)) {
            check(odbc_result($result, 2) === '100', 'octet_length ' . show(odbc_result($result, 2)));
            odbc_longreadlen($result, 4);
            $value = odbc_result($result, 1);
        }
        check($value === substr($bytes, 0, 4), 'odbc_result of a 100-byte bytea into 4: ' . show($value) . ' '
              . odbc_errormsg($escape));
        odbc_close($escape);
    }

    // The cursor library: PDO_ODBC's default lets unixODBC put it in front of
    // a driver with forward-only cursors. A long column that it reads with
    // SQLGetData comes back NULL; a result with no bound column fails.
    $library = connect('odbc:plenth', []);
    $row = $library->query("select 1 as n, repeat('x', 300) as t")->fetch(PDO::FETCH_ASSOC);
    check($row === ['n' => '1', 't' => null], 'the cursor library no longer loses long values ' . show($row));
    try {
        $library->query("select repeat('x', 300) as t")->fetchAll();
        check(false, 'the cursor library reads a result with no bound column');
    } catch (PDOException $e) {
        check(($e->errorInfo[0] ?? '') === 'SL009', 'no bound column ' . show($e->errorInfo));
    }
    $library = null;
    $db->exec('drop table php_t');
} catch (PDOException $e) {
    check(false, 'unexpected ' . $e->getMessage());
}
echo $failures ? "FAIL: $failures failures\n" : "ok\n";
exit($failures ? 1 : 0);
